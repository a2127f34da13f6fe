#include "toolkit/ui_tween/ui_rotater.hpp"

#include "platform/math/rotation.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/time/time.hpp"

namespace toolkit {

void UIRotater::rotate(std::int32_t times, float angle, float duration) {
    this->times = times;
    this->angle = angle;
    this->duration = duration;
    once = false;
    currentAngle = _angle.set(0.0);
    rect = sceneObject().getComponent<platform::RectTransform>();
    direction = -1.0f;
    if (!rect) platform::SceneObject::destroy(*this);
}

void UIRotater::rotate(float angle, float duration) {
    this->angle = angle;
    this->duration = duration;
    rect = sceneObject().getComponent<platform::RectTransform>();
    direction = 1.0f;
    once = true;
    currentAngle = _angle.set(transform().eulerAngles().z);
    targetAngle = currentAngle + angle;
}

UIRotater& UIRotater::rotate(platform::SceneObject& object, std::int32_t times, float angle, float duration) {
    UIRotater& rotater = object.addComponent<UIRotater>();
    rotater.rotate(times, angle, duration);
    return rotater;
}

UIRotater& UIRotater::rotate(platform::SceneObject& object, float angle, float duration) {
    UIRotater& rotater = object.addComponent<UIRotater>();
    rotater.rotate(angle, duration);
    return rotater;
}

void UIRotater::setAngle(float degrees) {
    transform().setRotation(platform::quatFromEuler({0.0f, 0.0f, degrees}));
}

void UIRotater::end(float degrees) {
    currentAngle = _angle.set(degrees);
    setAngle(degrees);
    platform::SceneObject::destroy(*this);
}

void UIRotater::update() {
    // Removed, or its object destroyed, earlier in this frame.
    if (isDestroying()) return;
    if (!once && !rect) {
        platform::SceneObject::destroy(*this);
        return;
    }
    // Without a duration the angle would step by infinity or NaN; a wobble of no positive angle
    // would never come back below 0. Either is over at once.
    if (!(duration > 0.0f) || (!once && !(angle > 0.0f))) {
        end(once ? targetAngle : 0.0f);
        return;
    }
    const double step = static_cast<double>(platform::Time::deltaTime()) * angle * direction / duration;
    currentAngle = _angle.set(_angle.sync(currentAngle) + step);
    setAngle(currentAngle);

    if (once) {
        // Reaching the target ends the turn; a turn by 0 ends at its first step.
        if (currentAngle >= targetAngle) end(targetAngle);
        return;
    }
    if (times > 0) {
        if (currentAngle < -angle && direction == -1.0f) direction = 1.0f;
        if (currentAngle > angle && direction == 1.0f) {
            --times;
            direction = -1.0f;
        }
    } else if (currentAngle < 0.0f) {
        end(0.0f);
    }
}

}  // namespace toolkit
