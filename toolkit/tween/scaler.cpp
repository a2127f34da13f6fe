#include "toolkit/tween/scaler.hpp"

#include <utility>

#include "platform/scene/scene_object.hpp"
#include "platform/time/time.hpp"

namespace toolkit {

void Scaler::startScale(float toX, float toY, float toZ, float duration) {
    const glm::vec3 start = transform().localScale();
    startX = start.x;
    startY = start.y;
    startZ = start.z;
    _target = {toX, toY, toZ};
    currentTime = _elapsed.set(0.0);
    xDiff = toX - startX;
    yDiff = toY - startY;
    zDiff = toZ - startZ;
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
    scaler.interpolation = &interpolation;
    scaler.startScale(toX, toY, toZ, duration, std::move(action), parameter);
    return scaler;
}

void Scaler::stopScale() { scaleTime = 0.0f; }

void Scaler::setScale(platform::SceneObject& object, float x, float y, float z) {
    object.transform().setLocalScale({x, y, z});
}

void Scaler::setScale(platform::SceneObject& object, float scale) { setScale(object, scale, scale, scale); }

void Scaler::update() {
    if (isDestroying()) return;
    if (!(scaleTime > 0.0f)) {
        platform::SceneObject::destroy(*this);
        return;
    }
    double elapsed = _elapsed.sync(currentTime) + platform::Time::deltaTime();
    if (elapsed >= scaleTime) elapsed = scaleTime;
    currentTime = _elapsed.set(elapsed);

    if (currentTime < scaleTime) {
        const float eased = interpolation->apply(currentTime / scaleTime);
        transform().setLocalScale({startX + xDiff * eased, startY + yDiff * eased, startZ + zDiff * eased});
    } else {
        transform().setLocalScale(_target);  // exactly, as a mover lands on its target
        scaleTime = 0.0f;
        delegateAction(sceneObject(), parameter);
        noParameterAction();
        platform::SceneObject::destroy(*this);
    }
}

}  // namespace toolkit
