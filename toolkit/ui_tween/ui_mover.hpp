#pragma once
// Moves a UI element in the screen plane to a target over a duration along a curve, on game
// time, keeping its offset when its parent moves meanwhile; then calls back and removes itself
// one frame step later. Positions are world positions of the canvas (pixels from the
// bottom-left on a screen-overlay canvas) except where screen units are said.

#include <cstdint>

#include "platform/scene/component.hpp"
#include "toolkit/callbacks.hpp"
#include "toolkit/interpolation/interpolation.hpp"
#include "toolkit/timer/accumulated_seconds.hpp"

namespace platform {
class SceneObject;
}

namespace toolkit {

class UIMover : public platform::Component {
public:
    float xDiff = 0.0f, yDiff = 0.0f;                // target minus start, world units
    float moveTime = 0.0f;                           // seconds; 0 or less: idle, the mover removes itself
    float currentTime = 0.0f;                        // seconds elapsed, clamped to moveTime
    float startX = 0.0f, startY = 0.0f;              // the element's world position at the start
    float parentStartX = 0.0f, parentStartY = 0.0f;  // its parent's, at the start
    ParameterCallback deletageAction;                // called on arrival
    std::int32_t parameter = 0;                      // handed to deletageAction
    const InterpolationMain* interpolation = &Interpolation::linear;

    // Starts from the current world position toward the world position (toX, toY); keeps the
    // callback and the curve.
    void startMove(float toX, float toY, float duration);
    // As above, then stores the callback and parameter.
    void startMove(float toX, float toY, float duration, ParameterCallback action, std::int32_t parameter);

    // Each adds a new mover toward the world position (toX, toY) and returns it.
    static UIMover& startMoveNonScaled(platform::SceneObject& object, float toX, float toY, float duration);
    static UIMover& startMoveNonScaled(platform::SceneObject& object, float toX, float toY, float duration,
                                       ParameterCallback action, std::int32_t parameter);
    static UIMover& startMoveNonScaled(platform::SceneObject& object, float toX, float toY, float duration,
                                       ParameterCallback action, std::int32_t parameter,
                                       const InterpolationMain& interpolation);
    // Adds a new mover that brings the element's left edge to `toX` and its top edge to `toY`,
    // in screen units (y from the top), taking the element as centred on its position.
    static UIMover& startMove(platform::SceneObject& object, float toX, float toY, float duration,
                              ParameterCallback action, std::int32_t parameter);
    static UIMover& startMove(platform::SceneObject& object, float toX, float toY, float duration,
                              ParameterCallback action, std::int32_t parameter,
                              const InterpolationMain& interpolation);
    // Adds a new mover by (byX across, byY down) screen units from the current position, and
    // by a further half the element's width to the left and half its height down.
    static UIMover& startMoveBy(platform::SceneObject& object, float byX, float byY, float duration,
                                ParameterCallback action, std::int32_t parameter);

    // The mover removes itself at its next frame step, without callback.
    void stopMove();

protected:
    void update() override;

private:
    float _targetX = 0.0f, _targetY = 0.0f;  // landed on exactly, start + diff may miss it
    AccumulatedSeconds _elapsed;
};

}  // namespace toolkit
