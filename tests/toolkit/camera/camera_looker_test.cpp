/*
 * Checks CameraLooker in three layers: the plain calculations of position and angles, the
 * immediate lookAt() calls, and the tweened moves with their callbacks. Tests that need a scene
 * build an Engine first and then a camera tagged as the main one, since the scene calls report
 * false without it. The tweened tests fix the frame time at 0.25 s, so a move of one second ends
 * on the fourth step and the values in between can be worked out by hand. Angles are compared the
 * short way round and rotations up to sign, because different numbers can describe the same pose.
 */
#include "toolkit/camera/camera_looker.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "platform/engine/engine.hpp"
#include "platform/math/rotation.hpp"
#include "platform/render/camera.hpp"
#include "platform/scene/scene_object.hpp"
#include "toolkit/interpolation/interpolation.hpp"
#include "toolkit/tween/mover.hpp"
#include "toolkit/tween/rotater.hpp"
#include "tests/support/frame_delta.hpp"

namespace toolkit {
namespace {

using platform::SceneObject;
using platform::Time;

using testsupport::atFrameDelta;

// Degrees between two angles the short way round, so 359.9999 and 0 are close.
float angleBetween(float a, float b) {
    // For 350 and 10 the difference is 340, more than half a turn, so the result is 360 - 340 =
    // 20.
    const float d = platform::wrapDegrees(a - b);
    return d > 180.0f ? 360.0f - d : d;
}

// Compares axis by axis, so the expected triple must be the same decomposition: another triple for
// the same rotation would fail.
void expectAngles(glm::vec3 actual, glm::vec3 expected, const char* what) {
    EXPECT_LT(angleBetween(actual.x, expected.x), 1e-3f) << what << " x " << actual.x;
    EXPECT_LT(angleBetween(actual.y, expected.y), 1e-3f) << what << " y " << actual.y;
    EXPECT_LT(angleBetween(actual.z, expected.z), 1e-3f) << what << " z " << actual.z;
}

void expectNear(glm::vec3 actual, glm::vec3 expected, float tolerance, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// The tag matters as well as the component: a camera without it is not found, as
// WithoutAMainCameraNothingMoves shows.
SceneObject& makeMainCamera() {
    SceneObject& camera = SceneObject::create("Main Camera");
    camera.setTag("MainCamera");
    camera.addComponent<platform::Camera>();
    return camera;
}

TEST(CameraLooker, LookingToPositionBacksOffAgainstTheDirectionWhateverItsLength) {
    struct Case {
        glm::vec3 destination, looking;
        float distance;
        glm::vec3 expected;
    };
    // The expected point is destination - normalize(looking) * distance. In the second row (3, 0,
    // 4) has length 5, so 5 back along it is (3, 0, 4) itself, and (1, 2, 3) less that is (-2, 2,
    // -1). The first and third rows use lengths 2 and 0.5, which would show up if the direction
    // were not normalized.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 2}, 10, {0, 0, -10}},
        {{1, 2, 3}, {3, 0, 4}, 5, {-2, 2, -1}},
        {{1, 2, 3}, {0, -0.5f, 0}, 4, {1, 6, 3}},
        {{1, 2, 3}, {3, 0, 4}, -5, {4, 2, 7}},  // a negative distance goes forward
        {{1, 2, 3}, {3, 0, 4}, 0, {1, 2, 3}},
        {{1, 2, 3}, {0, 0, 0}, 5, {1, 2, 3}},  // no direction: nowhere to back off to
    };
    for (const Case& c : cases) {
        const glm::vec3 split =
            CameraLooker::getLookingToPosition(c.destination.x, c.destination.y, c.destination.z, c.looking.x,
                                               c.looking.y, c.looking.z, c.distance);
        expectNear(split, c.expected, 1e-5f, "numbers");
        // Exact on purpose: the overload taking vectors must agree with the one taking numbers to
        // the last bit.
        EXPECT_EQ(CameraLooker::getLookingToPosition(c.destination, c.looking, c.distance), split);
    }
}

TEST(CameraLooker, LookingAngleIsTheLookRotationInEngineEulerAngles) {
    struct Case {
        glm::vec3 direction;
        glm::vec3 angles;
    };
    // (1, -1, 1) drops 1 over a length of sqrt(3), so the sine of its pitch is 1 / sqrt(3).
    const float pitch = glm::degrees(std::asin(1.0f / std::sqrt(3.0f)));  // 35.26
    // Zero angles look along +Z. Positive x tips the view down and positive y turns it towards +X,
    // so looking up by 45 is 315 and looking along -X is 270, not negative angles.
    const Case cases[] = {
        {{0, 0, 1}, {0, 0, 0}},   {{1, 0, 0}, {0, 90, 0}},      {{0, -1, 1}, {45, 0, 0}},
        {{0, 0, 5}, {0, 0, 0}},   {{0, 0, -1}, {0, 180, 0}},    {{-1, 0, 0}, {0, 270, 0}},
        {{0, 1, 1}, {315, 0, 0}}, {{1, -1, 1}, {pitch, 45, 0}},
    };
    for (const Case& c : cases) {
        const glm::vec3 angles = CameraLooker::getLookingAngle(c.direction);
        expectAngles(angles, c.angles, "angles");
        // expectAngles would accept 360 for 0, so the range of 0 up to but not including 360 is
        // checked separately.
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_GE(angles[axis], 0.0f);
            EXPECT_LT(angles[axis], 360.0f);
        }
        // Whatever the decomposition, the rotation looks along the direction, unrolled.
        const glm::quat q = platform::quatFromEuler(angles);
        expectNear(q * glm::vec3(0, 0, 1), glm::normalize(c.direction), 1e-5f, "forward");
        EXPECT_NEAR((q * glm::vec3(1, 0, 0)).y, 0.0f, 1e-5f) << "right stays level";
    }
    // Straight up or down the world up gives no roll to keep; the aim must still be right.
    for (const glm::vec3 direction : {glm::vec3(0, -1, 0), glm::vec3(0, 3, 0)}) {
        const glm::vec3 angles = CameraLooker::getLookingAngle(direction);
        // Only the pitch is fixed here: 90 is straight down, 270 straight up. Yaw and roll may
        // share the rest in any way, so the aim is tested through the rotated forward axis
        // instead.
        EXPECT_NEAR(angles.x, direction.y < 0 ? 90.0f : 270.0f, 1e-3f);
        expectNear(platform::quatFromEuler(angles) * glm::vec3(0, 0, 1), glm::normalize(direction), 1e-5f,
                   "forward");
    }
}

TEST(CameraLooker, LookAtPlacesTheMainCameraAtOnce) {
    platform::Engine engine;
    SceneObject& camera = makeMainCamera();
    const glm::vec3 destination(1, 2, 3);
    // The direction has length sqrt(2), so a distance of 10 * sqrt(2) is 10 along each of its two
    // axes: (1, 2, 3) - (0, -10, 10) = (1, 12, -7).
    ASSERT_TRUE(CameraLooker::lookAt(destination, {0, -1, 1}, std::sqrt(2.0f) * 10.0f));
    expectNear(camera.transform().position(), {1, 12, -7}, 1e-4f, "position");
    expectAngles(camera.transform().eulerAngles(), {45, 0, 0}, "angles");
    EXPECT_EQ(camera.getComponent<Mover>(), nullptr) << "at once, no tween";
    EXPECT_EQ(camera.getComponent<Rotater>(), nullptr);
}

TEST(CameraLooker, LookAtAnObjectTurnsTheCameraWithoutMovingIt) {
    platform::Engine engine;
    SceneObject& camera = makeMainCamera();
    camera.transform().setPosition({2, 5, -1});
    camera.transform().setEulerAngles({10, 20, 30});
    SceneObject& target = SceneObject::create("target");
    // Starts on the camera's own position and then moves 4 along the world's -X, so the line of
    // sight is exactly (-1, 0, 0), a yaw of 270. The camera's earlier pitch and roll must be gone
    // afterwards.
    target.transform().setPosition({2, 5, -1});
    target.transform().translate({-4, 0, 0}, platform::Space::World);
    ASSERT_TRUE(CameraLooker::lookAt(target));
    EXPECT_EQ(camera.transform().position(), glm::vec3(2, 5, -1));
    expectAngles(camera.transform().eulerAngles(), {0, 270, 0}, "angles");
}

TEST(CameraLooker, WithoutAMainCameraNothingMoves) {
    platform::Engine engine;
    SceneObject& untagged = SceneObject::create("camera");
    // Has the component but not the tag, so it must not be taken as a substitute.
    untagged.addComponent<platform::Camera>();
    SceneObject& target = SceneObject::create("target");
    target.transform().setPosition({0, 0, 10});
    int calls = 0;
    EXPECT_FALSE(CameraLooker::lookAt({0, 0, 0}, {0, 0, 1}, 5));
    EXPECT_FALSE(CameraLooker::lookAt(target));
    EXPECT_FALSE(CameraLooker::moveCameraToLooking(
        {0, 0, 0}, {1, 0, 0}, 5, 1.0f, [&] { ++calls; }, Interpolation::linear));
    EXPECT_FALSE(CameraLooker::moveCameraToLooking(
        target, {1, 1, 1}, 1.0f, [&] { ++calls; }, Interpolation::linear));
    EXPECT_FALSE(CameraLooker::moveCameraToLookingFrom(
        {0, 0, 0}, {1, 1, 1}, 1.0f, [&] { ++calls; }, Interpolation::linear));
    // Gives a tween or a late callback, had one been started in spite of the false, frames in
    // which to show itself.
    engine.stepFrames(120);
    EXPECT_EQ(untagged.transform().position(), glm::vec3(0));
    // glm's constructor takes w first, so this is the identity rotation.
    EXPECT_EQ(untagged.transform().rotation(), glm::quat(1, 0, 0, 0));
    EXPECT_EQ(untagged.getComponent<Mover>(), nullptr);
    EXPECT_EQ(calls, 0);
}

TEST(CameraLooker, MoveCameraToLookingMovesAndTurnsTogetherAndCallsBackOnArrival) {
    platform::Engine engine{atFrameDelta(0.25f)};
    SceneObject& camera = makeMainCamera();
    // From the origin and zero angles, each value on the way is simply the final one times the
    // eased fraction.
    camera.transform().setPosition({0, 0, 0});
    std::vector<std::int64_t> finished;
    // 10 back from (0, 0, 10) against (1, 0, 0): the camera ends at (-10, 0, 10) facing +X.
    ASSERT_TRUE(CameraLooker::moveCameraToLooking(
        {0, 0, 10}, {1, 0, 0}, 10, 1.0f, [&] { finished.push_back(Time::frameCount()); },
        Interpolation::sineOut));
    // sineOut at a quarter, a half and three quarters: sin 22.5, sin 45, sin 67.5.
    const float sineOutQuarters[] = {0.38268343f, 0.70710678f, 0.92387953f};
    for (int frame = 1; frame <= 3; ++frame) {
        engine.step();
        // On the first frame 0.3827 of the way is about (-3.83, 0, 3.83) with a yaw of 34.4.
        // Position and angles share the fraction, which shows that the two tweens run in step.
        const float eased = sineOutQuarters[frame - 1];
        expectNear(camera.transform().position(), glm::vec3(-10, 0, 10) * eased, 1e-4f, "on the way");
        expectAngles(camera.transform().eulerAngles(), {0, 90 * eased, 0}, "on the way");
    }
    EXPECT_TRUE(finished.empty());
    engine.step();
    // One entry holding frame number 4: the callback ran once, on the step that completes the
    // second, though two tweens finish there.
    EXPECT_EQ(finished, std::vector<std::int64_t>{4});
    // Exact, unlike the checks on the way: the tween must land on its end value, not merely near
    // it.
    EXPECT_EQ(camera.transform().position(), glm::vec3(-10, 0, 10));
    expectAngles(camera.transform().eulerAngles(), {0, 90, 0}, "at the end");
    // Finished tweens take their components off the camera within the same step.
    EXPECT_EQ(camera.getComponent<Mover>(), nullptr);
    EXPECT_EQ(camera.getComponent<Rotater>(), nullptr);
    // As many frames again, to show that the callback does not repeat.
    engine.stepFrames(4);
    EXPECT_EQ(finished.size(), 1u);
}

TEST(CameraLooker, TweensReadTheObjectWhenCalled) {
    platform::Engine engine{atFrameDelta(0.25f)};
    SceneObject& camera = makeMainCamera();
    SceneObject& target = SceneObject::create("target");
    // Seen from the origin this is a yaw of 90. The later place (0, 0, -5) would give 180, so the
    // final angle tells which of the two was read.
    target.transform().setPosition({5, 0, 0});
    int calls = 0;
    ASSERT_TRUE(CameraLooker::moveCameraToLooking(
        target, {0, 0, 0}, 1.0f, [&] { ++calls; }, Interpolation::linear));
    target.transform().setPosition({0, 0, -5});  // too late to change the tween
    engine.stepFrames(4);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(camera.transform().position(), glm::vec3(0));
    expectAngles(camera.transform().eulerAngles(), {0, 90, 0}, "looks where the target was");
}

TEST(CameraLooker, AngleOffsetsAddToThePlainLook) {
    struct Case {
        glm::vec3 offsets;
        glm::vec3 axis;  // the camera's own axis the offset turns about
        float degrees;
    };
    const Case cases[] = {
        {{0, 0, 5}, {0, 0, 1}, 5},  // a roll about the line of sight
        {{0, 0, 0}, {0, 0, 1}, 0},
    };
    const glm::vec3 destination(3, -1, 8);
    const glm::vec3 from(0, 2, 0);
    // The look without offsets, along (3, -3, 8), serves as the baseline for both cases.
    const glm::quat plain = platform::quatFromEuler(CameraLooker::getLookingAngle(destination - from));
    for (const Case& c : cases) {
        // Built inside the loop, so each case has its own engine and a single main camera.
        platform::Engine engine{atFrameDelta(0.25f)};
        SceneObject& camera = makeMainCamera();
        int calls = 0;
        ASSERT_TRUE(CameraLooker::moveCameraToLookingFrom(
            destination, from, 1.0f, [&] { ++calls; }, Interpolation::linear, c.offsets.x, c.offsets.y,
            c.offsets.z));
        engine.stepFrames(4);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(camera.transform().position(), from);
        // Taking the plain look off from the left leaves the extra turn in the camera's own axes,
        // which is the frame Case::axis is given in.
        const glm::quat relative = glm::inverse(plain) * camera.transform().rotation();
        const glm::quat expected = platform::angleAxis(c.degrees, c.axis);
        // q and -q are the same rotation, so the dot product may be 1 or -1; its size is what
        // counts.
        EXPECT_NEAR(std::abs(glm::dot(relative, expected)), 1.0f, 1e-6f) << c.degrees;
        // Still looking at the destination: a roll turns the picture, not the aim.
        expectNear(camera.transform().forward(), glm::normalize(destination - from), 1e-5f, "aim");
    }
}

TEST(CameraLooker, TweenedTurnGoesTheShortWayRound) {
    platform::Engine engine{atFrameDelta(0.25f)};
    SceneObject& camera = makeMainCamera();
    camera.transform().setEulerAngles({0, 350, 0});
    // The destination lies one unit from the origin at a yaw of 10, so the turn from 350 is 20
    // degrees through 0, or 340 the long way.
    const float yaw = glm::radians(10.0f);
    ASSERT_TRUE(CameraLooker::moveCameraToLookingFrom({std::sin(yaw), 0, std::cos(yaw)}, {0, 0, 0}, 1.0f, {},
                                                      Interpolation::linear));
    engine.stepFrames(2);
    // Linear steps of 5 pass 355 and reach 0 on the second frame. Interpolating the plain numbers
    // from 350 down to 10 would stand at 180 here, facing backwards.
    expectAngles(camera.transform().eulerAngles(), {0, 0, 0}, "halfway, through 0");
    engine.stepFrames(2);
    expectAngles(camera.transform().eulerAngles(), {0, 10, 0}, "at the end");
}

}  // namespace
}  // namespace toolkit
