/*
 * Steps an engine whose frame lasts 0.25 s, so a tween of 1 s ends in frame 4. The first test
 * follows one moveRotate call through the Mover and the Rotater it puts on the object, up to the
 * single callback and the removal of both. The second gives the two tweens different curves and
 * samples them half way.
 */
#include "toolkit/tween/move_rotate.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"
#include "toolkit/interpolation/interpolation.hpp"
#include "toolkit/tween/mover.hpp"
#include "toolkit/tween/rotater.hpp"
#include "tests/support/frame_delta.hpp"

namespace toolkit {
namespace {

constexpr float kSineOutHalf = 0.70710678f;  // sin 45: sineOut half way
constexpr float kSineInHalf = 0.29289322f;   // 1 - cos 45: sineIn half way

using platform::SceneObject;
using platform::Time;

using testsupport::atFrameDelta;

TEST(MoveRotate, CallsBackOnceWhenTheMoveArrivesAndTheTurnEndsInTheSameFrame) {
    platform::Engine engine{atFrameDelta(0.25f)};
    auto& obj = SceneObject::create("camera");
    std::vector<std::int64_t> finished;
    MoveRotate::moveRotate(
        obj, 4, 0, -2, 0, 90, 0, 1.0f, [&] { finished.push_back(Time::frameCount()); }, Interpolation::sine);
    EXPECT_NE(obj.getComponent<Mover>(), nullptr);
    ASSERT_NE(obj.getComponent<Rotater>(), nullptr);
    EXPECT_FALSE(obj.getComponent<Rotater>()->onFinish);  // the callback is the move's
    engine.stepFrames(3);
    // Three frames make 0.75 s of the 1 s, so both tweens must still be running.
    EXPECT_TRUE(finished.empty());
    EXPECT_NE(obj.getComponent<Rotater>(), nullptr);
    engine.step();
    EXPECT_EQ(finished, std::vector<std::int64_t>{4});
    EXPECT_EQ(obj.transform().position(), glm::vec3(4, 0, -2));
    EXPECT_NEAR(obj.transform().eulerAngles().y, 90.0f, 1e-3f);
    EXPECT_EQ(obj.getComponent<Mover>(), nullptr);
    EXPECT_EQ(obj.getComponent<Rotater>(), nullptr);
    engine.stepFrames(4);
    EXPECT_EQ(finished.size(), 1u);
}

TEST(MoveRotate, EachTweenFollowsItsOwnCurve) {
    platform::Engine engine{atFrameDelta(0.25f)};
    auto& obj = SceneObject::create("camera");
    MoveRotate::moveRotate(obj, 4, 0, 0, 0, 80, 0, 1.0f, {}, Interpolation::sineIn, Interpolation::sineOut);
    engine.stepFrames(2);
    // Two frames are half of the 1 s: x is 4 * 0.29289322 = 1.17 and y is 80 * 0.70710678 = 56.6
    // degrees, so swapped curves would fail both checks.
    EXPECT_NEAR(obj.transform().position().x, 4.0f * kSineInHalf, 1e-5f);
    EXPECT_NEAR(obj.transform().eulerAngles().y, 80.0f * kSineOutHalf, 1e-3f);
}

}  // namespace
}  // namespace toolkit
