#pragma once
// Fades a 3-D object in or out, linearly over a duration on game time, by the alpha of its
// mesh renderer's material colour, then calls back and removes itself. The material changed
// is the renderer's own instance, so objects sharing a material asset never fade together.

#include <cstdint>

#include <glm/vec4.hpp>

#include "platform/core/object_ref.hpp"
#include "platform/render/mesh_renderer.hpp"
#include "platform/scene/component.hpp"
#include "toolkit/callbacks.hpp"
#include "toolkit/timer/accumulated_seconds.hpp"

namespace platform {
class SceneObject;
}

namespace toolkit {

class Fader : public platform::Component {
public:
    float fadeDelay = 0.0f;      // seconds the fade takes
    std::int32_t direction = 0;  // 1 fading in, -1 fading out, 0 idle
    platform::ObjectRef<platform::MeshRenderer> meshRenderer;
    glm::vec4 color{1.0f};  // written to the material; w (alpha) is the fade value
    ParameterCallback delegateAction;
    Callback noParameterDelegate;
    std::int32_t parameter = 0;  // handed to delegateAction

    // The set-up every start runs: takes the mesh renderer and copies its material colour.
    // (The name is shared with UIFader, whose set-up finds a canvas group.)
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
    static Fader& setAlpha(platform::SceneObject& object, float alpha);
    // These leave the material alone until the first frame step writes the first stepped alpha.
    static Fader& fadeIn(platform::SceneObject& object, float duration);
    static Fader& fadeOut(platform::SceneObject& object, float duration);
    // These write the start alpha at once, as the fades on a fader do.
    static Fader& fadeIn(platform::SceneObject& object, float duration, ParameterCallback action,
                         std::int32_t parameter);
    static Fader& fadeOut(platform::SceneObject& object, float duration, ParameterCallback action,
                          std::int32_t parameter);
    static Fader& fadeIn(platform::SceneObject& object, float duration, Callback action);
    static Fader& fadeOut(platform::SceneObject& object, float duration, Callback action);
    // True while the object carries a fader (fading, or idle before its removal).
    static bool isFading(const platform::SceneObject& object);

protected:
    void update() override;

private:
    void begin(std::int32_t direction, float duration, bool writeNow);
    void write();
    void finish(float alpha);

    AccumulatedSeconds _alpha;  // the fade value summed in double behind color.w
};

}  // namespace toolkit
