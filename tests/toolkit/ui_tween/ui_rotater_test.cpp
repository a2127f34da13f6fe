/*
 * Steps UIRotater through its two kinds of turn and checks the element's Z angle frame by frame.
 * The form with a count wobbles: it starts from 0, swings to -angle and +angle that many times,
 * then returns to 0. The form without a count makes a single turn by the angle from where the
 * element stands. Both keep their angle on the component, advance it with game time, and remove
 * the component in the step that reaches the end, so the tests hold an ObjectRef to see it go.
 */
#include "toolkit/ui_tween/ui_rotater.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/math/rotation.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/rect_transform.hpp"
#include "tests/support/frame_delta.hpp"

namespace toolkit {
namespace {

using platform::ObjectRef;
using platform::SceneObject;

using testsupport::atFrameDelta;

// The rectangle is needed for a wobble; without one the rotater removes itself, as tested below.
SceneObject& makeElement() {
    SceneObject& element = SceneObject::create("element");
    element.addComponent<platform::RectTransform>(100.0f, 40.0f);
    return element;
}

// The element's world rotation as a signed Z angle; it must have no X or Y part.
float zAngle(const SceneObject& element) {
    // Euler angles may come back as 359.999 for a hair below 0. Adding 180, taking the remainder
    // by 360 and subtracting 180 brings that to -0.001, so X and Y can be compared with 0.
    const glm::vec3 e = element.transform().eulerAngles();
    EXPECT_NEAR(std::fmod(e.x + 180.0f, 360.0f) - 180.0f, 0.0f, 1e-3f);
    EXPECT_NEAR(std::fmod(e.y + 180.0f, 360.0f) - 180.0f, 0.0f, 1e-3f);
    // Angles above 180 are read as negative turns: 350 becomes -10.
    return e.z > 180.0f ? e.z - 360.0f : e.z;
}

TEST(UIRotater, WobbleTurnsBackOnlyPastEachExtremeAndEndsAtZero) {
    // rotate(2, 10, 0.5) turns 20 degrees a second: 5 per 0.25 s frame. The turn reverses in
    // the first frame beyond an extreme, so at this coarse rate the swings reach 15.
    platform::Engine engine{atFrameDelta(0.25f)};
    SceneObject& element = makeElement();
    element.transform().setEulerAngles({0, 0, 30});  // replaced: a wobble starts from 0
    ObjectRef<UIRotater> rotater(&UIRotater::rotate(element, 2, 10.0f, 0.5f));
    // Standing exactly on -10 or 10 does not reverse the turn; it takes the next step, to 15, to
    // be beyond the extreme.
    const float expected[] = {
        -5,  -10, -15, -10, -5, 0, 5,  10, 15, 10, 5, 0, -5,  // to -angle, then +angle
        -10, -15, -10, -5,  0,  5, 10, 15, 10, 5,  0,         // again, and back toward 0
    };
    // The count drops when the turn passes +angle, which completes one swing to both sides: to 1
    // in frame 9 and to 0 in frame 21, both at 15. With 0 left, the turn goes down to 0 and ends.
    const int expectedTimes[] = {2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0};
    int frame = 0;
    for (const float angle : expected) {
        engine.step();
        ASSERT_TRUE(rotater) << "frame " << frame + 1;
        EXPECT_EQ(rotater->currentAngle, angle) << "frame " << frame + 1;
        EXPECT_NEAR(zAngle(element), angle, 1e-3f) << "frame " << frame + 1;
        EXPECT_EQ(rotater->times, expectedTimes[frame]) << "frame " << frame + 1;
        ++frame;
    }
    // The last frame stood at exactly 0, which is not yet past it; this step would reach -5.
    engine.step();  // below 0: set to 0 and removed
    EXPECT_FALSE(rotater);
    EXPECT_EQ(element.transform().rotation(), glm::quat(1, 0, 0, 0));
}

TEST(UIRotater, WobbleAtSixtyFramesSwingsThroughTheExtremesInTurn) {
    platform::Engine engine;  // a third of a degree per frame
    SceneObject& element = makeElement();
    ObjectRef<UIRotater> rotater(&UIRotater::rotate(element, 2, 10.0f, 0.5f));
    std::vector<float> turningPoints;
    // A wobble turns toward -angle first, so the first turning point is found when the angle
    // starts to rise.
    float last = 0.0f, direction = -1.0f;
    int frames = 0;
    // The frame limit keeps a rotater that never ends from hanging the test.
    while (rotater && frames < 1000) {
        engine.step();
        ++frames;
        const float now = zAngle(element);
        // A step against the current direction means that the angle before it was the turning
        // point.
        if ((now - last) * direction < 0.0f) {
            turningPoints.push_back(last);
            direction = -direction;
        }
        last = now;
    }
    ASSERT_FALSE(rotater);
    ASSERT_EQ(turningPoints.size(), 4u);  // then straight back to 0
    // A turn may overshoot its extreme by up to one frame's step, a third of a degree, plus some
    // room for rounding.
    const float step = 1.0f / 3.0f + 1e-3f;
    for (std::size_t i = 0; i < turningPoints.size(); ++i) {
        const float extreme = i % 2 == 0 ? -10.0f : 10.0f;
        EXPECT_NEAR(turningPoints[i], extreme, step) << i;
        EXPECT_GE(std::abs(turningPoints[i]), 10.0f) << "the turn comes past the extreme";
    }
    EXPECT_EQ(last, 0.0f);
    // 0.5 + 3 x 1 + 0.5 seconds of turning, and a frame or so past each of the five ends.
    EXPECT_GE(frames, 240);
    EXPECT_LE(frames, 246);
}

TEST(UIRotater, WobbleWithoutAUIRectangleRemovesItselfAndLeavesTheObject) {
    platform::Engine engine;
    SceneObject& plain = SceneObject::create("plain");
    plain.transform().setEulerAngles({0, 0, 30});
    ObjectRef<UIRotater> rotater(&UIRotater::rotate(plain, 2, 10.0f, 0.5f));
    // The component can no longer be looked up, though the reference is tested for its removal
    // only after the next step.
    EXPECT_EQ(plain.getComponent<UIRotater>(), nullptr) << "removing itself at once";
    engine.step();
    EXPECT_FALSE(rotater);
    engine.stepFrames(3);
    // The 30 degrees are kept: the start from 0 that a wobble makes applies to elements with a
    // rectangle.
    EXPECT_NEAR(plain.transform().eulerAngles().z, 30.0f, 1e-3f);
}

TEST(UIRotater, SingleTurnGoesByTheAngleFromWhereTheElementStands) {
    platform::Engine engine{atFrameDelta(0.25f)};
    SceneObject& element = makeElement();
    element.transform().setEulerAngles({0, 0, 20});
    ObjectRef<UIRotater> rotater(&UIRotater::rotate(element, 90.0f, 1.0f));
    EXPECT_TRUE(rotater->once);
    EXPECT_FLOAT_EQ(rotater->currentAngle, 20.0f);
    EXPECT_FLOAT_EQ(rotater->targetAngle, 110.0f);
    // 90 degrees in 1 s is 22.5 per frame, counted from 20.
    for (const float angle : {42.5f, 65.0f, 87.5f}) {
        engine.step();
        EXPECT_NEAR(zAngle(element), angle, 1e-3f);
        EXPECT_TRUE(rotater);
    }
    engine.step();  // reaches the target in the frame one second of game time says
    EXPECT_NEAR(zAngle(element), 110.0f, 1e-3f);
    EXPECT_FALSE(rotater);
}

// A step of 10 / 60 degrees has no exact float, so summed angles could reach the target a frame
// early or late. The end must fall in frame 60 whatever the angle.
TEST(UIRotater, SingleTurnEndsOnTheFrameTheSummedGameTimeSays) {
    for (const float angle : {10.0f, 30.0f, 90.0f}) {
        platform::Engine engine;  // 60 frames per second
        SceneObject& element = makeElement();
        ObjectRef<UIRotater> rotater(&UIRotater::rotate(element, angle, 1.0f));
        engine.stepFrames(59);
        EXPECT_TRUE(rotater) << angle;
        engine.step();
        EXPECT_FALSE(rotater) << angle;
        EXPECT_NEAR(zAngle(element), angle, 1e-3f);
    }
}

TEST(UIRotater, TurnsThatHaveNothingToDoEndAtTheirFirstStep) {
    struct Case {
        const char* name;
        bool once;
        float angle, duration;
        float end;  // the Z angle left
    };
    // Each starts at 30. The single turns end at 30 + angle, so -40 leaves -10 and 45 leaves 75,
    // while the wobbles end at 0 whatever the start.
    const Case cases[] = {
        {"negative turn: at the target at once", true, -40.0f, 1.0f, -10.0f},
        {"turn by nothing", true, 0.0f, 1.0f, 30.0f},
        {"turn without a duration", true, 45.0f, 0.0f, 75.0f},
        {"wobble without a duration", false, 10.0f, 0.0f, 0.0f},
        {"wobble of no angle", false, 0.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        platform::Engine engine{atFrameDelta(0.25f)};
        SceneObject& element = makeElement();
        element.transform().setEulerAngles({0, 0, 30});
        // The two overloads differ by the count: with the 2 it is a wobble, without it a single
        // turn.
        ObjectRef<UIRotater> rotater(c.once ? &UIRotater::rotate(element, c.angle, c.duration)
                                            : &UIRotater::rotate(element, 2, c.angle, c.duration));
        engine.step();
        EXPECT_FALSE(rotater) << c.name;
        EXPECT_NEAR(zAngle(element), c.end, 1e-3f) << c.name;
    }
}

// With no swings to make, the first step of 5 degrees down already falls below 0, so the wobble
// ends there without going to -10.
TEST(UIRotater, NoTimesMeansStraightBackToZero) {
    platform::Engine engine{atFrameDelta(0.25f)};
    SceneObject& element = makeElement();
    ObjectRef<UIRotater> rotater(&UIRotater::rotate(element, 0, 10.0f, 0.5f));
    engine.step();
    EXPECT_FALSE(rotater);
    EXPECT_EQ(element.transform().rotation(), glm::quat(1, 0, 0, 0));
}

}  // namespace
}  // namespace toolkit
