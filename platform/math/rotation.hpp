#pragma once
// Rotations in the engine's convention: +Y up, +Z forward, +X right; Euler
// angles in degrees applied Z first, then X, then Y, reported in [0, 360).

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace platform {

glm::quat quatFromEuler(glm::vec3 degrees);
glm::vec3 eulerFromQuat(glm::quat rotation);
// Rotation whose forward is `forward` and whose up is as close to `up` as it can be;
// identity for a zero forward.
glm::quat lookRotation(glm::vec3 forward, glm::vec3 up = {0.0f, 1.0f, 0.0f});
glm::quat angleAxis(float degrees, glm::vec3 axis);
// Wraps an angle in degrees into [0, 360).
float wrapDegrees(float degrees);

}  // namespace platform
