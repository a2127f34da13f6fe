/*
 * Moves an object in a straight line from its current world position to a target, paced by a
 * curve. The static overloads add a component and call a member move, which stores the callback
 * and goes through begin to fix the start, target and difference. TweenStep, the base class, is
 * given show, showTarget and callBack as its hooks into this class.
 */
#include "toolkit/tween/mover.hpp"

#include <utility>

#include "platform/scene/scene_object.hpp"

namespace toolkit {

// Pairs with the extern template declaration in the header: the base's member code is generated
// here, and without this line other users of the header would fail to link.
template class TweenStep<Mover>;

void Mover::begin(float toX, float toY, float toZ, float duration, const InterpolationMain& interpolation) {
    const glm::vec3 start = transform().position();
    startX = start.x;
    startY = start.y;
    startZ = start.z;
    // Axes are resolved one by one: from (1, 2, 3), a target of (OWN_POINT, 5, OWN_POINT) becomes
    // (1, 5, 3), with differences (0, 3, 0).
    _target = {toX == OWN_POINT ? startX : toX, toY == OWN_POINT ? startY : toY,
               toZ == OWN_POINT ? startZ : toZ};
    restartClock();
    // Only the address is kept, so the curve must outlive the move; a temporary would leave it
    // dangling.
    this->interpolation = &interpolation;
    xDiff = _target.x - startX;
    yDiff = _target.y - startY;
    zDiff = _target.z - startZ;
    moveTime = duration;
}

void Mover::move(float toX, float toY, float toZ, float duration, Callback onFinish,
                 const InterpolationMain& interpolation) {
    this->onFinish = std::move(onFinish);
    begin(toX, toY, toZ, duration, interpolation);
}

void Mover::move(float toX, float toY, float toZ, float duration, ParameterCallback onFinish,
                 std::int32_t parameter, const InterpolationMain& interpolation) {
    onFinishParameter = std::move(onFinish);
    this->parameter = parameter;
    begin(toX, toY, toZ, duration, interpolation);
}

void Mover::move(float toX, float toY, float toZ, float duration, ParameterCallback action,
                 std::int32_t parameter) {
    move(toX, toY, toZ, duration, std::move(action), parameter, Interpolation::linear);
}

Mover& Mover::move(platform::SceneObject& object, float toX, float toY, float toZ, float duration,
                   Callback onFinish) {
    return move(object, toX, toY, toZ, duration, std::move(onFinish), Interpolation::linear);
}

Mover& Mover::move(platform::SceneObject& object, glm::vec3 targetPosition, float duration,
                   Callback onFinish) {
    return move(object, targetPosition.x, targetPosition.y, targetPosition.z, duration, std::move(onFinish),
                Interpolation::linear);
}

Mover& Mover::move(platform::SceneObject& object, float toX, float toY, float toZ, float duration,
                   Callback onFinish, const InterpolationMain& interpolation) {
    Mover& mover = object.addComponent<Mover>();
    mover.move(toX, toY, toZ, duration, std::move(onFinish), interpolation);
    return mover;
}

Mover& Mover::move(platform::SceneObject& object, float toX, float toY, float toZ, float duration,
                   ParameterCallback onFinish, std::int32_t parameter,
                   const InterpolationMain& interpolation) {
    Mover& mover = object.addComponent<Mover>();
    mover.move(toX, toY, toZ, duration, std::move(onFinish), parameter, interpolation);
    return mover;
}

// Zeroing the duration marks the mover idle instead of destroying it here. A move() with a
// positive duration before the next frame step sets moveTime again and so cancels the stop.
void Mover::stopMove() { moveTime = 0.0f; }

void Mover::show(float eased) {
    // `eased` is not clamped, so a curve may overshoot: start 0, difference 10 and 1.1 give 11.
    transform().setPosition({startX + xDiff * eased, startY + yDiff * eased, startZ + zDiff * eased});
}

// Uses the stored target because start plus difference can miss it by a float rounding error.
void Mover::showTarget() { transform().setPosition(_target); }

// Both forms are called without a check, the plain one first, although a single move sets just one
// of them.
void Mover::callBack() {
    onFinish();
    onFinishParameter(sceneObject(), parameter);
}

}  // namespace toolkit
