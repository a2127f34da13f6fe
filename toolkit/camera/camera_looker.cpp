/*
 * Works out where the main camera should stand and which way it should face, then applies both at
 * once or hands them to MoveRotate as a tween. The angle is taken from the direction between the
 * camera's position and its target, so for placements that also move the camera the end position
 * must be known first. The camera is looked up afresh on each call, and its absence is reported as
 * false.
 */
#include "toolkit/camera/camera_looker.hpp"

#include <cmath>
#include <utility>

#include "platform/math/rotation.hpp"
#include "platform/render/camera.hpp"
#include "platform/scene/scene_object.hpp"
#include "toolkit/tween/move_rotate.hpp"

namespace toolkit {

namespace {

platform::SceneObject* mainCamera() {
    platform::Camera* camera = platform::Camera::main();
    return camera ? &camera->sceneObject() : nullptr;
}

// The shared last step of the tweening operations. Without a main camera no tween starts and
// onFinish is dropped without being called, so a caller that waits for it must check the result.
bool tweenCamera(glm::vec3 to, glm::vec3 angles, float duration, Callback onFinish,
                 const InterpolationMain& interpolation) {
    platform::SceneObject* camera = mainCamera();
    if (!camera) return false;
    MoveRotate::moveRotate(*camera, to.x, to.y, to.z, angles.x, angles.y, angles.z, duration,
                           std::move(onFinish), interpolation);
    return true;
}

}  // namespace

glm::vec3 CameraLooker::getLookingToPosition(float destinationX, float destinationY, float destinationZ,
                                             float lookingX, float lookingY, float lookingZ, float distance) {
    const float length = std::sqrt(lookingX * lookingX + lookingY * lookingY + lookingZ * lookingZ);
    // distance / 0 would put the camera at infinity or NaN, and it would never recover.
    if (!(length > 0.0f)) return {destinationX, destinationY, destinationZ};
    // Scaling by the length makes the size of the looking vector irrelevant: for destination (0,
    // 0, 10), looking (0, 0, 2) and distance 5, k is 2.5 and the result is (0, 0, 5).
    const float k = distance / length;
    return {destinationX - k * lookingX, destinationY - k * lookingY, destinationZ - k * lookingZ};
}

glm::vec3 CameraLooker::getLookingToPosition(glm::vec3 destination, glm::vec3 looking, float distance) {
    return getLookingToPosition(destination.x, destination.y, destination.z, looking.x, looking.y, looking.z,
                                distance);
}

glm::vec3 CameraLooker::getLookingAngle(glm::vec3 direction) {
    return platform::eulerFromQuat(platform::lookRotation(direction, {0.0f, 1.0f, 0.0f}));
}

bool CameraLooker::lookAt(glm::vec3 destination, glm::vec3 looking, float distance) {
    platform::SceneObject* camera = mainCamera();
    if (!camera) return false;
    const glm::vec3 position = getLookingToPosition(destination, looking, distance);
    camera->transform().setPosition(position);
    // Uses the direction to the destination instead of `looking`, so a negative distance, which
    // puts the camera on the far side, still turns it to face the destination.
    camera->transform().setEulerAngles(getLookingAngle(destination - position));
    return true;
}

bool CameraLooker::lookAt(const platform::SceneObject& object) {
    platform::SceneObject* camera = mainCamera();
    if (!camera) return false;
    const glm::vec3 direction = object.transform().position() - camera->transform().position();
    camera->transform().setEulerAngles(getLookingAngle(direction));
    return true;
}

bool CameraLooker::moveCameraToLooking(glm::vec3 destination, glm::vec3 looking, float distance,
                                       float duration, Callback onFinish,
                                       const InterpolationMain& interpolation) {
    const glm::vec3 to = getLookingToPosition(destination, looking, distance);
    // The angle is the one needed at the end point, not at the camera's present place, so the view
    // is sure to be on the destination only on arrival.
    return tweenCamera(to, getLookingAngle(destination - to), duration, std::move(onFinish), interpolation);
}

// The object's position is sampled once, so the tween does not follow an object that moves later.
bool CameraLooker::moveCameraToLooking(const platform::SceneObject& object, glm::vec3 from, float duration,
                                       Callback onFinish, const InterpolationMain& interpolation) {
    return tweenCamera(from, getLookingAngle(object.transform().position() - from), duration,
                       std::move(onFinish), interpolation);
}

bool CameraLooker::moveCameraToLookingFrom(glm::vec3 destination, glm::vec3 from, float duration,
                                           Callback onFinish, const InterpolationMain& interpolation,
                                           float angleXOffset, float angleYOffset, float angleZOffset) {
    const glm::vec3 angles =
        getLookingAngle(destination - from) + glm::vec3(angleXOffset, angleYOffset, angleZOffset);
    return tweenCamera(from, angles, duration, std::move(onFinish), interpolation);
}

}  // namespace toolkit
