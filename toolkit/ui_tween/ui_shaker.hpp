#pragma once
// Shakes a UI element back and forth a number of times and returns it to its place:
// start -> start - amplitude (half a duration) -> start + amplitude -> start - amplitude ...
// (full durations) -> start (half a duration), then the final callback. Each leg is a UIMover
// of its own; the shaker stays on the element afterwards, idle.

#include <cstdint>

#include "platform/core/object_ref.hpp"
#include "platform/scene/component.hpp"
#include "toolkit/callbacks.hpp"
#include "toolkit/interpolation/interpolation.hpp"
#include "toolkit/ui_tween/ui_mover.hpp"

namespace platform {
class SceneObject;
}

namespace toolkit {

class UIShaker : public platform::Component {
public:
    float startX = 0.0f, startY = 0.0f;  // world position at the start
    float duration = 0.0f;               // seconds of a full leg
    float shakeX = 0.0f, shakeY = 0.0f;  // amplitude, world units
    std::int32_t times = 0;              // legs left; the whole shake takes times x duration
    std::int32_t direction = 1;          // +1 or -1: the side of the next full leg
    std::int32_t parameter = 0;          // handed to the legs and to delegateAction
    ParameterCallback delegateAction;    // called when the shake ends
    const InterpolationMain* interpolation = &Interpolation::linear;

    // Amplitudes in screen units (shakeX across, shakeY down the screen). A shake of fewer
    // than 1 times would never end: it does nothing.
    void shake(float shakeX, float shakeY, float duration, std::int32_t times);
    // Starts one leg toward the world position.
    void makeMove(float toX, float toY, float duration);
    // A leg has arrived: starts the next one, or the last leg home.
    void onAfterMove(platform::SceneObject& object, std::int32_t parameter);

    // Each adds a new shaker with the final callback and parameter (and curve), then shakes.
    static UIShaker& shake(platform::SceneObject& object, float shakeX, float shakeY, float duration,
                           std::int32_t times, ParameterCallback action, std::int32_t parameter);
    static UIShaker& shake(platform::SceneObject& object, float shakeX, float shakeY, float duration,
                           std::int32_t times, ParameterCallback action, std::int32_t parameter,
                           const InterpolationMain& interpolation);

protected:
    void onDestroy() override;

private:
    // Stops the running leg where it is, without its callback.
    void haltLeg();

    platform::ObjectRef<UIMover> _leg;
};

}  // namespace toolkit
