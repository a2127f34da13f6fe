/*
 * Reads the current world rotation as the start, lifts one end of an axis by 360 where that
 * shortens the turn, and keeps start and difference per axis. The inherited frame step then feeds
 * eased fractions to show, and on arrival showTarget for a curve that ends at 1, before the
 * callback. The static rotates add a component and hand over to the member rotate.
 */
#include "toolkit/tween/rotater.hpp"

#include <utility>

#include <glm/vec3.hpp>

#include "platform/math/rotation.hpp"
#include "platform/scene/scene_object.hpp"

namespace toolkit {

template class TweenStep<Rotater>;

namespace {

// Raises one end by a turn when the other way round is shorter. Exactly 180 stays as it is.
void shortestWay(float& start, float& target) {
    if (start < target) {
        // From 10 to 350 the gap is 340, so the start becomes 370 and the turn is -20.
        if (target - start > 180.0f) start += 360.0f;
    } else if (start - target > 180.0f) {
        // From 350 to 10 the target becomes 370, a turn of +20.
        target += 360.0f;
    }
}

}  // namespace

void Rotater::rotate(float angleX, float angleY, float angleZ, float duration, Callback onFinish,
                     const InterpolationMain& interpolation) {
    this->duration = duration;
    restartClock();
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
    // Only the address is kept, so the curve must outlive the rotater.
    this->interpolation = &interpolation;
    // Taken after shortestWay, which may have raised either end.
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

void Rotater::show(float eased) {
    transform().setRotation(platform::quatFromEuler(
        {startAngleX + diffX * eased, startAngleY + diffY * eased, startAngleZ + diffZ * eased}));
}

void Rotater::showTarget() {
    transform().setRotation(platform::quatFromEuler({targetAngleX, targetAngleY, targetAngleZ}));
}

}  // namespace toolkit
