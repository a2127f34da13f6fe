// The turning scenery prop.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/pendulum.hpp"
#include "tests/game/game_test_support.hpp"

namespace {

// Degrees between two angles, the shorter way round.
float apart(float a, float b) {
    // The result lies between 0 and 180. For 350 and 10 the difference is 340, which becomes 20.
    // Without this, a reading of 359.99 would seem far from 0.
    const float d = std::fmod(std::fabs(a - b), 360.0f);
    return d > 180.0f ? 360.0f - d : d;
}

class PendulumTest : public game_test::GameTest {
protected:
    void SetUp() override { startEngine(); }
    // The angles are set before the component is added, so the prop starts turning from them.
    skydive::pendulum& prop(glm::vec3 euler) {
        platform::SceneObject& object = platform::SceneObject::create("Prop");
        object.transform().setEulerAngles(euler);
        return object.addComponent<skydive::pendulum>();
    }
};

TEST(PendulumAngles, StepsTheShorterWayAndLandsOnTheTarget) {
    struct Case {
        float current, target, step, expected;
    };
    // The first case goes up through 360 and is not wrapped to 0. Where both ways are 180 degrees,
    // as from 0 or 220, the angle rises. From -40 the 80 degrees left are less than the step of
    // 90, so it lands on 40.
    const Case cases[] = {
        {350.0f, 40.0f, 10.0f, 360.0f}, {10.0f, 350.0f, 5.0f, 5.0f},   {0.0f, 180.0f, 10.0f, 10.0f},
        {35.0f, 40.0f, 10.0f, 40.0f},   {40.0f, 40.0f, 0.0f, 40.0f},   {100.0f, 40.0f, 25.0f, 75.0f},
        {220.0f, 40.0f, 10.0f, 230.0f}, {-40.0f, 40.0f, 90.0f, 40.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(skydive::pendulum::moveTowardsAngle(c.current, c.target, c.step), c.expected)
            << c.current << " -> " << c.target << " by " << c.step;
    }
}

// The way from 350 up to 40 is 50 degrees, at 10 a second five seconds. The samples should be 0,
// 10, 20, 30 and 40; the long way back would show 340 after the first second.
TEST_F(PendulumTest, FromThreeHundredFiftyItTurnsThroughZeroToFortyInFiveSeconds) {
    skydive::pendulum& p = prop({0.0f, 0.0f, 350.0f});
    EXPECT_EQ(p.target1, -40.0f);
    EXPECT_EQ(p.target2, 40.0f);
    EXPECT_EQ(p.speed, 10.0f);
    std::vector<float> angles;
    for (int second = 0; second < 5; ++second) {
        step(60);
        angles.push_back(p.transform().eulerAngles().z);
    }
    EXPECT_LT(apart(angles[0], 0.0f), 0.01f) << angles[0];
    EXPECT_LT(apart(angles[1], 10.0f), 0.01f) << "through 0, not the long way back";
    EXPECT_LT(apart(angles[3], 30.0f), 0.01f);
    EXPECT_LT(apart(angles[4], 40.0f), 0.01f);
    // Two more seconds would be 20 degrees of travel if it overshot or swung back.
    step(120);
    EXPECT_NEAR(p.transform().eulerAngles().z, 40.0f, 1e-3f) << "once there it stays";
}

// The prop is already at 40, so nothing is left to turn, yet the frame still writes the rotation
// with x and y at 0.
TEST_F(PendulumTest, AtTheTargetItStaysAndLosesAnyTiltOnTheFirstFrame) {
    skydive::pendulum& p = prop({15.0f, 20.0f, 40.0f});
    step();
    const glm::vec3 euler = p.transform().eulerAngles();
    EXPECT_NEAR(euler.x, 0.0f, 1e-3f);
    EXPECT_NEAR(euler.y, 0.0f, 1e-3f);
    EXPECT_NEAR(euler.z, 40.0f, 0.05f);
}

}  // namespace
