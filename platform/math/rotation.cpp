/*
 * Converts between Euler angles, quaternions and look directions. Both Euler conversions share one
 * order, Z then X then Y: eulerFromQuat reads its angles from where the rotated axes end up under
 * that product, so changing quatFromEuler alone would break the round trip.
 */
#include "platform/math/rotation.hpp"

#include <cmath>

namespace platform {

float wrapDegrees(float degrees) {
    // fmod keeps the sign, so -30 needs the added 360 to become 330. A tiny negative such as -1e-6
    // rounds to exactly 360 when added, and the last line turns that into 0.
    float d = std::fmod(degrees, 360.0f);
    if (d < 0.0f) d += 360.0f;
    return d >= 360.0f ? 0.0f : d;
}

glm::quat angleAxis(float degrees, glm::vec3 axis) {
    return glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
}

glm::quat quatFromEuler(glm::vec3 degrees) {
    const glm::quat qx = angleAxis(degrees.x, {1, 0, 0});
    const glm::quat qy = angleAxis(degrees.y, {0, 1, 0});
    const glm::quat qz = angleAxis(degrees.z, {0, 0, 1});
    return qy * qx * qz;
}

glm::vec3 eulerFromQuat(glm::quat q) {
    q = glm::normalize(q);
    const glm::vec3 forward = q * glm::vec3(0, 0, 1);
    const glm::vec3 up = q * glm::vec3(0, 1, 0);
    const glm::vec3 right = q * glm::vec3(1, 0, 0);
    // Rounding can push the value just past 1, where asin gives NaN.
    const float sinX = glm::clamp(-forward.y, -1.0f, 1.0f);
    float x = std::asin(sinX);
    float y;
    float z;
    if (std::abs(sinX) < 0.99999f) {
        // In each call both arguments carry the same cos x factor, which atan2 cancels; near 90
        // degrees it vanishes, hence the other branch.
        y = std::atan2(forward.x, forward.z);
        z = std::atan2(right.y, up.y);
    } else {
        // Looking straight up or down: Y and Z turn about the same axis; give it all to Y.
        z = 0.0f;
        y = std::atan2(-right.z, right.x);
    }
    return {wrapDegrees(glm::degrees(x)), wrapDegrees(glm::degrees(y)), wrapDegrees(glm::degrees(z))};
}

glm::quat lookRotation(glm::vec3 forward, glm::vec3 up) {
    const float len = glm::length(forward);
    if (len < 1e-6f) return glm::quat(1, 0, 0, 0);
    const glm::vec3 z = forward / len;
    glm::vec3 x = glm::cross(up, z);
    if (glm::length(x) < 1e-6f) {
        // Up parallel to forward: pick any perpendicular right.
        x = glm::cross(std::abs(z.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0), z);
    }
    x = glm::normalize(x);
    // Order matters: z cross x gives +Y, and swapping them would mirror the basis.
    const glm::vec3 y = glm::cross(z, x);
    return glm::normalize(glm::quat_cast(glm::mat3(x, y, z)));
}

}  // namespace platform
