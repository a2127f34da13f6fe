#pragma once
// What Fader and UIFader share: their fields, their operations and the fade step, so a fix to
// timing or lifetime lands in one place. The alpha moves linearly on game time, summed in
// double; at the end it is exactly 0 or 1, the callbacks run (parameterised first) and the
// fader removes itself. Stopping it, or the end of its object, ends it without callbacks.
//
// A fader derives from FaderCore<Itself> and says only what carries the alpha:
//   void checkCanvasGroup();             the set-up every start runs
//   float carriedAlpha();                the alpha the carrier holds now
//   void carry(float alpha, bool draw);  holds the alpha; draws it too when asked
//   static constexpr bool kStaticFadeDrawsAtOnce;
//                                        whether fadeIn(object, duration) and fadeOut(object,
//                                        duration) draw the start alpha before the first step

#include <cstdint>
#include <limits>
#include <utility>

#include "platform/scene/component.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/time/time.hpp"
#include "toolkit/callbacks.hpp"
#include "toolkit/timer/accumulated_seconds.hpp"

namespace toolkit {

template <class Carrier>
class FaderCore : public platform::Component {
public:
    float fadeDelay = 0.0f;      // seconds the fade takes
    std::int32_t direction = 0;  // 1 fading in, -1 fading out, 0 idle
    ParameterCallback delegateAction;
    Callback noParameterDelegate;
    std::int32_t parameter = 0;  // handed to delegateAction

    // Draws alpha 0 (in) or 1 (out) at once and fades from there over `duration` seconds.
    void fadeIn(float duration) { begin(1, duration, true); }
    void fadeOut(float duration) { begin(-1, duration, true); }
    void fadeIn(float duration, ParameterCallback action, std::int32_t parameter) {
        this->parameter = parameter;
        delegateAction = std::move(action);
        fadeIn(duration);
    }
    void fadeOut(float duration, ParameterCallback action, std::int32_t parameter) {
        this->parameter = parameter;
        delegateAction = std::move(action);
        fadeOut(duration);
    }
    // Draws the alpha at once; no fade.
    void setAlpha(float alpha) {
        self().checkCanvasGroup();
        show(alpha, true);
    }
    // Removes the fader; no callback, the alpha stays where it is.
    void stop() { platform::SceneObject::destroy(*this); }

    // Each adds a new fader; one already on the object keeps running.
    // An idle fader that has set the alpha; it removes itself at its first frame step.
    static Carrier& setAlpha(platform::SceneObject& object, float alpha) {
        Carrier& fader = object.addComponent<Carrier>();
        fader.setAlpha(alpha);
        return fader;
    }
    static Carrier& fadeIn(platform::SceneObject& object, float duration) {
        Carrier& fader = object.addComponent<Carrier>();
        fader.begin(1, duration, Carrier::kStaticFadeDrawsAtOnce);
        return fader;
    }
    static Carrier& fadeOut(platform::SceneObject& object, float duration) {
        Carrier& fader = object.addComponent<Carrier>();
        fader.begin(-1, duration, Carrier::kStaticFadeDrawsAtOnce);
        return fader;
    }
    // These draw the start alpha at once, as the fades on a fader do.
    static Carrier& fadeIn(platform::SceneObject& object, float duration, ParameterCallback action,
                           std::int32_t parameter) {
        Carrier& fader = object.addComponent<Carrier>();
        fader.fadeIn(duration, std::move(action), parameter);
        return fader;
    }
    static Carrier& fadeOut(platform::SceneObject& object, float duration, ParameterCallback action,
                            std::int32_t parameter) {
        Carrier& fader = object.addComponent<Carrier>();
        fader.fadeOut(duration, std::move(action), parameter);
        return fader;
    }
    static Carrier& fadeIn(platform::SceneObject& object, float duration, Callback action) {
        Carrier& fader = object.addComponent<Carrier>();
        fader.noParameterDelegate = std::move(action);
        fader.fadeIn(duration);
        return fader;
    }
    static Carrier& fadeOut(platform::SceneObject& object, float duration, Callback action) {
        Carrier& fader = object.addComponent<Carrier>();
        fader.noParameterDelegate = std::move(action);
        fader.fadeOut(duration);
        return fader;
    }
    // True while the object carries a fader of this kind (fading, or idle before its removal).
    static bool isFading(const platform::SceneObject& object) {
        return object.getComponent<Carrier>() != nullptr;
    }

protected:
    // Stopped, or its object destroyed, earlier in this frame: the world steps it no more.
    void update() override {
        if (direction != 1 && direction != -1) {
            platform::SceneObject::destroy(*this);  // idle: it has set an alpha, or was stopped
            return;
        }
        // A fade without a length is over at its first step; dt / 0 would be NaN with the clock
        // frozen, and the fade would never end.
        const double change = fadeDelay > 0.0f ? platform::Time::deltaTime() / static_cast<double>(fadeDelay)
                                               : std::numeric_limits<double>::infinity();
        const double alpha = _alpha.sync(self().carriedAlpha()) + change * direction;
        if (direction < 0 ? alpha <= 0.0 : alpha >= 1.0) {
            finish(direction < 0 ? 0.0f : 1.0f);
        } else {
            show(alpha, true);
        }
    }

private:
    Carrier& self() { return static_cast<Carrier&>(*this); }

    void begin(std::int32_t direction, float duration, bool draw) {
        self().checkCanvasGroup();
        show(direction > 0 ? 0.0 : 1.0, draw);
        fadeDelay = duration;
        this->direction = direction;
    }

    void show(double alpha, bool draw) { self().carry(_alpha.set(alpha), draw); }

    void finish(float alpha) {
        show(alpha, true);
        direction = 0;
        delegateAction(sceneObject(), parameter);
        noParameterDelegate();
        platform::SceneObject::destroy(*this);
    }

    AccumulatedSeconds _alpha;  // the fade value summed in double behind the carrier's float
};

}  // namespace toolkit
