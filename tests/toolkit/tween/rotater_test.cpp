#include "toolkit/tween/rotater.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/engine.hpp"
#include "platform/math/rotation.hpp"
#include "platform/scene/scene_object.hpp"
#include "toolkit/interpolation/interpolation.hpp"
#include "tests/support/frame_delta.hpp"

namespace toolkit {
namespace {

constexpr float kSineInHalf = 0.29289322f;  // 1 - cos 45: sineIn half way

using platform::ObjectRef;
using platform::SceneObject;

using testsupport::atFrameDelta;

// Degrees between two angles the short way round, so 359.9999 and 0 are close.
float angleBetween(float a, float b) {
    const float d = platform::wrapDegrees(a - b);
    return d > 180.0f ? 360.0f - d : d;
}

constexpr float kDegrees = 1e-3f;

struct TurnCase {
    const char* name;
    glm::vec3 from;    // world Euler angles at the start
    glm::vec3 to;      // the angles asked for
    glm::vec3 start;   // start angles after the shortest-way adjustment
    glm::vec3 target;  // target angles after it
};

class RotaterTurn : public ::testing::TestWithParam<TurnCase> {};

TEST_P(RotaterTurn, GoesTheShorterWayRoundAndEndsOnTheTarget) {
    const TurnCase& c = GetParam();
    platform::Engine engine{atFrameDelta(0.1f)};
    auto& obj = SceneObject::create("turned");
    obj.transform().setEulerAngles(c.from);
    int calls = 0;
    ObjectRef<Rotater> rotater(&Rotater::rotate(obj, c.to.x, c.to.y, c.to.z, 1.0f, [&] { ++calls; }));
    EXPECT_NEAR(rotater->startAngleX, c.start.x, kDegrees);
    EXPECT_NEAR(rotater->startAngleY, c.start.y, kDegrees);
    EXPECT_NEAR(rotater->startAngleZ, c.start.z, kDegrees);
    EXPECT_FLOAT_EQ(rotater->targetAngleX, c.target.x);
    EXPECT_FLOAT_EQ(rotater->targetAngleY, c.target.y);
    EXPECT_FLOAT_EQ(rotater->targetAngleZ, c.target.z);
    EXPECT_NEAR(rotater->diffZ, c.target.z - c.start.z, kDegrees);

    // A quarter of the way, the angles are a quarter of the adjusted difference along.
    engine.stepFrames(2);
    engine.step();  // ends at 0.3 s
    const glm::vec3 along = c.start + (c.target - c.start) * 0.3f;
    const glm::vec3 at = obj.transform().eulerAngles();
    EXPECT_LT(angleBetween(at.x, along.x), kDegrees) << at.x;
    EXPECT_LT(angleBetween(at.y, along.y), kDegrees) << at.y;
    EXPECT_LT(angleBetween(at.z, along.z), kDegrees) << at.z;

    engine.stepFrames(6);
    EXPECT_EQ(calls, 0);
    engine.step();  // the tenth frame: the end
    const glm::vec3 end = obj.transform().eulerAngles();
    EXPECT_LT(angleBetween(end.x, c.to.x), kDegrees);
    EXPECT_LT(angleBetween(end.y, c.to.y), kDegrees);
    EXPECT_LT(angleBetween(end.z, c.to.z), kDegrees);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(rotater);
}

INSTANTIATE_TEST_SUITE_P(
    ShortestWay, RotaterTurn,
    ::testing::Values(
        // 350 -> 10 turns +20 through 0, not -340.
        TurnCase{"up_through_zero", {0, 0, 350}, {0, 0, 10}, {0, 0, 350}, {0, 0, 370}},
        // 10 -> 350: the start is raised, the turn is -20.
        TurnCase{"down_through_zero", {0, 0, 10}, {0, 0, 350}, {0, 0, 370}, {0, 0, 350}},
        // Exactly half a turn is left as it is, either way.
        TurnCase{"half_turn_up", {0, 0, 0}, {0, 0, 180}, {0, 0, 0}, {0, 0, 180}},
        TurnCase{"half_turn_down", {0, 0, 180}, {0, 0, 0}, {0, 0, 180}, {0, 0, 0}},
        TurnCase{"plain_way", {0, 0, 90}, {0, 0, 45}, {0, 0, 90}, {0, 0, 45}},
        // Every axis at once: X 10 -> 350 (-20), Y 300 -> 20 (+80), Z 200 -> 10 (+170).
        TurnCase{"all_axes", {10, 300, 200}, {350, 20, 10}, {370, 300, 200}, {350, 380, 370}}),
    [](const ::testing::TestParamInfo<TurnCase>& info) { return std::string(info.param.name); });

TEST(Rotater, CurveShapesTheTurn) {
    platform::Engine engine{atFrameDelta(0.25f)};
    auto& obj = SceneObject::create("turned");
    Rotater::rotate(obj, 0, 80, 0, 1.0f, {}, Interpolation::sineIn);
    engine.stepFrames(2);
    EXPECT_NEAR(obj.transform().eulerAngles().y, 80.0f * kSineInHalf, kDegrees);
}

TEST(Rotater, TurnsTheWorldRotationOfAChild) {
    platform::Engine engine{atFrameDelta(0.25f)};
    auto& parent = SceneObject::create("parent");
    parent.transform().setEulerAngles({0, 90, 0});
    auto& child = SceneObject::create("child");
    child.transform().setParent(&parent.transform(), false);  // turned with its parent
    Rotater& rotater = Rotater::rotate(child, 0, 135, 0, 0.5f);
    EXPECT_NEAR(rotater.startAngleY, 90.0f, kDegrees);  // the world angle, not the local 0
    engine.stepFrames(2);
    EXPECT_LT(angleBetween(child.transform().eulerAngles().y, 135.0f), kDegrees);
    EXPECT_LT(angleBetween(child.transform().localEulerAngles().y, 45.0f), kDegrees);
}

TEST(Rotater, WithoutADurationRemovesItselfWithoutTurning) {
    platform::Engine engine;
    auto& obj = SceneObject::create("turned");
    obj.transform().setEulerAngles({0, 30, 0});
    int calls = 0;
    ObjectRef<Rotater> rotater(&Rotater::rotate(obj, 0, 90, 0, 0.0f, [&] { ++calls; }));
    engine.step();
    EXPECT_FALSE(rotater);
    EXPECT_NEAR(obj.transform().eulerAngles().y, 30.0f, kDegrees);
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace toolkit
