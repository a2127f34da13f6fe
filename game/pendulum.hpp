#pragma once
// A scenery prop that turns about its Z axis to a target angle and stays there.
// Its X and Y angles are held at 0.

#include "platform/scene/component.hpp"

namespace skydive {

class pendulum : public platform::Component {
public:
    float target1 = -40.0f;  // degrees; kept for the scenes, not read
    float target2 = 40.0f;   // degrees of world Z to turn to
    float speed = 10.0f;     // degrees per second

    // `current` stepped toward `target` the shorter way round by at most
    // maxStep degrees, landing exactly on `target` when it is that close.
    static float moveTowardsAngle(float current, float target, float maxStep);

protected:
    void update() override;
};

}  // namespace skydive
