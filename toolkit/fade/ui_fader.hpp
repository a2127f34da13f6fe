#pragma once
// Fades a UI element and all its children in or out, linearly over a duration on game time,
// by the alpha of its canvas group (added when the element has none), then calls back and
// removes itself. The same operations as Fader; every start writes its start alpha at once.

#include <cstdint>

#include "platform/core/object_ref.hpp"
#include "platform/scene/component.hpp"
#include "platform/ui/canvas_group.hpp"
#include "toolkit/callbacks.hpp"
#include "toolkit/timer/accumulated_seconds.hpp"

namespace platform {
class SceneObject;
}

namespace toolkit {

class UIFader : public platform::Component {
public:
    float fadeDelay = 0.0f;                                  // seconds the fade takes
    std::int32_t direction = 0;                              // 1 fading in, -1 fading out, 0 idle
    platform::ObjectRef<platform::CanvasGroup> canvasGroup;  // carries the alpha
    ParameterCallback delegateAction;
    Callback noParameterDelegate;
    std::int32_t parameter = 0;  // handed to delegateAction

    // The set-up every start runs: takes the element's canvas group, adding one if needed.
    void checkCanvasGroup();

    // Writes alpha 0 (in) or 1 (out) at once and fades from there over `duration` seconds.
    void fadeIn(float duration);
    void fadeOut(float duration);
    void fadeIn(float duration, ParameterCallback action, std::int32_t parameter);
    void fadeOut(float duration, ParameterCallback action, std::int32_t parameter);
    // Writes the alpha at once; no fade.
    void setAlpha(float alpha);
    // Removes the fader; no callback, the alpha stays where it is.
    void stop();

    // Each adds a new fader; one already on the object keeps running.
    // An idle fader that has set the alpha; it removes itself at its first frame step.
    static UIFader& setAlpha(platform::SceneObject& object, float alpha);
    static UIFader& fadeIn(platform::SceneObject& object, float duration);
    static UIFader& fadeOut(platform::SceneObject& object, float duration);
    static UIFader& fadeIn(platform::SceneObject& object, float duration, ParameterCallback action,
                           std::int32_t parameter);
    static UIFader& fadeOut(platform::SceneObject& object, float duration, ParameterCallback action,
                            std::int32_t parameter);
    static UIFader& fadeIn(platform::SceneObject& object, float duration, Callback action);
    static UIFader& fadeOut(platform::SceneObject& object, float duration, Callback action);
    // True while the object carries a UI fader (fading, or idle before its removal).
    static bool isFading(const platform::SceneObject& object);

protected:
    void update() override;

private:
    void begin(std::int32_t direction, float duration);
    void write(double alpha);
    void finish(float alpha);

    AccumulatedSeconds _alpha;  // the fade value summed in double behind the group's alpha
    float _written = 1.0f;      // the alpha last written to the group
};

}  // namespace toolkit
