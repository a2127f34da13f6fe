#include "toolkit/tween/rotater.hpp"

#include <utility>

#include <glm/vec3.hpp>

#include "platform/math/rotation.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/time/time.hpp"

namespace toolkit {

namespace {

// Raises one end by a turn when the other way round is shorter. Exactly 180 stays as it is.
void shortestWay(float& start, float& target) {
    if (start < target) {
        if (target - start > 180.0f) start += 360.0f;
    } else if (start - target > 180.0f) {
        target += 360.0f;
    }
}

}  // namespace

void Rotater::rotate(float angleX, float angleY, float angleZ, float duration, Callback onFinish,
                     const InterpolationMain& interpolation) {
    this->duration = duration;
    currentTime = _elapsed.set(0.0);
    targetAngleX = angleX;
    targetAngleY = angleY;
    targetAngleZ = angleZ;
    const glm::vec3 start = transform().eulerAngles();  // each in [0, 360)
    startAngleX = start.x;
    startAngleY = start.y;
    startAngleZ = start.z;
    shortestWay(startAngleX, targetAngleX);
    shortestWay(startAngleY, targetAngleY);
    shortestWay(startAngleZ, targetAngleZ);
    this->onFinish = std::move(onFinish);
    this->interpolation = &interpolation;
    diffX = targetAngleX - startAngleX;
    diffY = targetAngleY - startAngleY;
    diffZ = targetAngleZ - startAngleZ;
}

Rotater& Rotater::rotate(platform::SceneObject& object, float angleX, float angleY, float angleZ,
                         float duration, Callback onFinish) {
    return rotate(object, angleX, angleY, angleZ, duration, std::move(onFinish), Interpolation::linear);
}

Rotater& Rotater::rotate(platform::SceneObject& object, float angleX, float angleY, float angleZ,
                         float duration, Callback onFinish, const InterpolationMain& interpolation) {
    Rotater& rotater = object.addComponent<Rotater>();
    rotater.rotate(angleX, angleY, angleZ, duration, std::move(onFinish), interpolation);
    return rotater;
}

void Rotater::update() {
    if (isDestroying()) return;
    // Progress is elapsed / duration: a turn without a duration has nothing to do, as an
    // idle mover.
    if (!(duration > 0.0f)) {
        platform::SceneObject::destroy(*this);
        return;
    }
    double elapsed = _elapsed.sync(currentTime) + platform::Time::deltaTime();
    if (elapsed > duration) elapsed = duration;
    currentTime = _elapsed.set(elapsed);

    const bool arrived = currentTime >= duration;
    glm::vec3 angles(targetAngleX, targetAngleY, targetAngleZ);  // exactly, at the end
    if (!arrived) {
        const float eased = interpolation->apply(currentTime / duration);
        angles = {startAngleX + diffX * eased, startAngleY + diffY * eased, startAngleZ + diffZ * eased};
    }
    transform().setRotation(platform::quatFromEuler(angles));

    if (arrived) {
        onFinish();
        platform::SceneObject::destroy(*this);
    }
}

}  // namespace toolkit
