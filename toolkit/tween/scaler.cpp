/*
 * Records the local scale at the start, the target and their difference per axis; the inherited
 * frame step turns these into a scale each frame through show or showTarget and finishes with
 * callBack. The static starts differ in whether they reuse a scaler and in which callback and
 * curve they set before the clock runs. setScale writes the scale directly and involves no scaler.
 */
#include "toolkit/tween/scaler.hpp"

#include <utility>

#include "platform/scene/scene_object.hpp"

namespace toolkit {

template class TweenStep<Scaler>;

void Scaler::startScale(float toX, float toY, float toZ, float duration) {
    // Read at the call, so a restart halfway goes on from the scale reached, without a jump.
    const glm::vec3 start = transform().localScale();
    startX = start.x;
    startY = start.y;
    startZ = start.z;
    _target = {toX, toY, toZ};
    restartClock();
    xDiff = toX - startX;
    yDiff = toY - startY;
    zDiff = toZ - startZ;
    // With 0 or less the next frame step removes the scaler; the target is not applied and no
    // callback runs.
    scaleTime = duration;
}

void Scaler::startScale(float toX, float toY, float toZ, float duration, ParameterCallback action,
                        std::int32_t parameter) {
    this->parameter = parameter;
    delegateAction = std::move(action);
    startScale(toX, toY, toZ, duration);
}

Scaler& Scaler::startScale(platform::SceneObject& object, float toX, float toY, float toZ, float duration) {
    Scaler* scaler = object.getComponent<Scaler>();
    if (scaler == nullptr) scaler = &object.addComponent<Scaler>();
    // A reused scaler drops its old target, but a callback it already holds runs when the new one
    // is reached.
    scaler->startScale(toX, toY, toZ, duration);
    return *scaler;
}

Scaler& Scaler::startScale(platform::SceneObject& object, float toX, float toY, float toZ, float duration,
                           ParameterCallback action, std::int32_t parameter) {
    Scaler& scaler = object.addComponent<Scaler>();
    scaler.startScale(toX, toY, toZ, duration, std::move(action), parameter);
    return scaler;
}

Scaler& Scaler::startScale(platform::SceneObject& object, float toX, float toY, float toZ, float duration,
                           Callback action) {
    Scaler& scaler = object.addComponent<Scaler>();
    scaler.noParameterAction = std::move(action);
    scaler.startScale(toX, toY, toZ, duration);
    return scaler;
}

Scaler& Scaler::startScale(platform::SceneObject& object, float toX, float toY, float toZ, float duration,
                           ParameterCallback action, std::int32_t parameter,
                           const InterpolationMain& interpolation) {
    Scaler& scaler = object.addComponent<Scaler>();
    // Stored by address, so the curve must outlive the scaler.
    scaler.interpolation = &interpolation;
    scaler.startScale(toX, toY, toZ, duration, std::move(action), parameter);
    return scaler;
}

void Scaler::stopScale() { scaleTime = 0.0f; }

void Scaler::setScale(platform::SceneObject& object, float x, float y, float z) {
    // A scaler still running on the object overwrites this at its next step.
    object.transform().setLocalScale({x, y, z});
}

void Scaler::setScale(platform::SceneObject& object, float scale) { setScale(object, scale, scale, scale); }

void Scaler::show(float eased) {
    // From 1 to 3 the difference is 2, so an eased value of 0.25 gives 1.5.
    transform().setLocalScale({startX + xDiff * eased, startY + yDiff * eased, startZ + zDiff * eased});
}

void Scaler::showTarget() { transform().setLocalScale(_target); }

void Scaler::callBack() {
    delegateAction(sceneObject(), parameter);
    noParameterAction();
}

}  // namespace toolkit
