#pragma once
// The frame step every tweener shares, so timing and lifetime live in one place: game time
// summed in double, clamped to the duration, eased by the tweener's curve; the last frame
// lands where the curve ends, the callbacks run once, and the component removes itself. A
// tween whose object went earlier in the frame (destroyed, or its scene unloaded) is not
// stepped again: the world skips it. A duration of 0 or less is idle: the component removes itself.
//
// A tweener derives from TweenStep<Itself> and says only what it moves:
//   float currentTime;                          elapsed seconds, clamped to the duration
//   const InterpolationMain* interpolation;     its curve
//   float& tweenDuration();                     its duration field
//   void show(float eased);                     writes start + difference x eased
//   void showTarget();                          writes the target itself
//   void callBack();                            runs its completion callbacks
//   static constexpr TweenRemoval kRemoval;     when it goes after arriving

#include <cmath>

#include "platform/scene/component.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/time/time.hpp"
#include "toolkit/timer/accumulated_seconds.hpp"

namespace toolkit {

enum class TweenRemoval {
    OnArrival,      // in the arrival frame, after the callbacks
    AtTheNextStep,  // at its next frame step, unless a callback started it again
};

template <class Tweener>
class TweenStep : public platform::Component {
protected:
    // The clock starts again from 0; every start of a tween calls it.
    void restartClock() { self().currentTime = _elapsed.set(0.0); }

    void update() override {
        Tweener& tween = self();
        float& duration = tween.tweenDuration();
        if (!(duration > 0.0f)) {
            platform::SceneObject::destroy(*this);
            return;
        }
        double elapsed = _elapsed.sync(tween.currentTime) + platform::Time::deltaTime();
        if (elapsed >= duration) elapsed = duration;
        tween.currentTime = _elapsed.set(elapsed);
        if (tween.currentTime < duration) {
            tween.show(tween.interpolation->apply(tween.currentTime / duration));
            return;
        }
        land(tween);
        duration = 0.0f;
        tween.callBack();
        if constexpr (Tweener::kRemoval == TweenRemoval::OnArrival) platform::SceneObject::destroy(*this);
    }

private:
    Tweener& self() { return static_cast<Tweener&>(*this); }

    // Where the curve ends: the target itself when that is 1, since start + difference can miss
    // it by rounding, as can a curve meant to end at 1 (bounceOut's walk gives 0.99999988).
    static void land(Tweener& tween) {
        const float end = tween.interpolation->apply(1.0f);
        if (std::abs(end - 1.0f) <= kEndsAtOne) {
            tween.showTarget();
        } else {
            tween.show(end);
        }
    }

    static constexpr float kEndsAtOne = 1.0f / (1 << 20);  // a few float steps below 1

    AccumulatedSeconds _elapsed;
};

}  // namespace toolkit
