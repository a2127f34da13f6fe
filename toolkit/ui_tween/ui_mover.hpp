#pragma once
// Moves a UI element in the screen plane to a target over a duration along a curve, on game
// time, keeping its offset when its parent moves meanwhile; then calls back and removes itself
// one frame step later. Positions are world positions of the canvas (pixels from the
// bottom-left on a screen-overlay canvas) except where screen units are said.

#include <cstdint>

#include "toolkit/callbacks.hpp"
#include "toolkit/interpolation/interpolation.hpp"
#include "toolkit/tween/tween_step.hpp"

namespace platform {
class SceneObject;
}

namespace toolkit {

class UIMover : public TweenStep<UIMover> {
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

private:
    friend class TweenStep<UIMover>;
    // A callback may start this mover again from where it arrived.
    static constexpr TweenRemoval kRemoval = TweenRemoval::AtTheNextStep;
    float& tweenDuration() { return moveTime; }
    void show(float eased) { showAt(startX + xDiff * eased, startY + yDiff * eased); }
    void showTarget() { showAt(_targetX, _targetY); }
    void callBack() { deletageAction(sceneObject(), parameter); }
    void showAt(float x, float y);

    float _targetX = 0.0f, _targetY = 0.0f;
};

extern template class TweenStep<UIMover>;

}  // namespace toolkit
