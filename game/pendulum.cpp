/*
 * Each frame reads the prop's Z angle, steps it toward target2 and writes it back with X and Y at
 * 0.
 */
#include "game/pendulum.hpp"

#include <cmath>

#include "platform/scene/scene_object.hpp"
#include "platform/time/time.hpp"

namespace skydive {
namespace {

// The signed difference target - current, the shorter way: in (-180, 180].
float deltaAngle(float current, float target) {
    // fmod leaves a value between -360 and 360, so one correction is enough: from 350 to 40 gives
    // -310, then 50.
    float delta = std::fmod(target - current, 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    if (delta <= -180.0f) delta += 360.0f;
    return delta;
}

}  // namespace

float pendulum::moveTowardsAngle(float current, float target, float maxStep) {
    const float delta = deltaAngle(current, target);
    // Without this the angle would step past the target and swing around it.
    if (std::fabs(delta) <= maxStep) return target;
    return current + (delta > 0.0f ? maxStep : -maxStep);
}

void pendulum::update() {
    const float z = transform().eulerAngles().z;
    const float turned = moveTowardsAngle(z, target2, speed * platform::Time::deltaTime());
    transform().setEulerAngles({0.0f, 0.0f, turned});
}

}  // namespace skydive
