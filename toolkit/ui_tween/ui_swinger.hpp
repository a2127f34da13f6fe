#pragma once
// Keeps a UI element swinging around its place until it is destroyed:
// start -> +amplitude (the full duration) -> start -> -amplitude -> start -> +amplitude ...
// (half the duration per later leg), easing out into the extremes (sineOut) and in out of
// them (sineIn). Each leg is a UIMover of its own.

#include <cstdint>

#include "platform/core/object_ref.hpp"
#include "platform/scene/component.hpp"
#include "toolkit/interpolation/interpolation_main.hpp"
#include "toolkit/ui_tween/ui_mover.hpp"

namespace platform {
class SceneObject;
}

namespace toolkit {

class UISwinger : public platform::Component {
public:
    float startX = 0.0f, startY = 0.0f;  // world position at the start
    float duration = 0.0f;               // seconds of the first leg; later legs take half
    float shakeX = 0.0f, shakeY = 0.0f;  // amplitude, world units
    std::int32_t direction = 1;          // +1 or -1: the way nextState moves
    // The leg running: 1 toward start + amplitude, 0 toward the start, -1 toward start - amplitude.
    std::int32_t nextState = 0;

    // Amplitudes in screen units (shakeX across, shakeY down the screen).
    void swing(float shakeX, float shakeY, float duration);
    // A leg has arrived: starts the next one.
    void onAfterMove(platform::SceneObject& object, std::int32_t parameter);

    // Adds a new swinger, swings it and returns it.
    static UISwinger& swing(platform::SceneObject& object, float shakeX, float shakeY, float duration);

protected:
    void onDestroy() override;

private:
    void makeMove(float toX, float toY, float duration, std::int32_t parameter,
                  const InterpolationMain& interpolation);
    // Stops the running leg where it is, without its callback.
    void haltLeg();

    platform::ObjectRef<UIMover> _leg;
};

}  // namespace toolkit
