/*
 * Runs UIMover on elements in a real engine and checks where they stand after a counted number of
 * frames. Targets are given either in thousandths of the screen, which are turned into the
 * element's centre in canvas pixels, or directly in pixels through the NonScaled form. A started
 * mover holds its start and difference, is advanced by the engine's steps, lands on the target,
 * calls back, and is removed one step later. That last gap matters: a callback can still restart
 * its own mover. Most tests use 0.25 s frames, which add up exactly in float.
 */
#include "toolkit/ui_tween/ui_mover.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/app/screen.hpp"
#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/time/time.hpp"
#include "platform/ui/rect_transform.hpp"
#include "toolkit/interpolation/interpolation.hpp"
#include "tests/support/frame_delta.hpp"

namespace toolkit {
namespace {

constexpr float kSineInHalf = 0.29289322f;  // 1 - cos 45: sineIn half way

using platform::ObjectRef;
using platform::SceneObject;
using platform::Time;

using testsupport::atFrameDelta;

// The rectangle supplies the size that moves in screen units shift by half of. The default
// position is the centre of a 1080 x 1920 screen.
SceneObject& makeElement(float width, float height, glm::vec3 position = {540, 960, 0}) {
    SceneObject& element = SceneObject::create("element");
    element.addComponent<platform::RectTransform>(width, height);
    element.transform().setPosition(position);
    return element;
}

glm::vec2 at(const SceneObject& element) { return glm::vec2(element.transform().position()); }

// What one callback was given and the frame it ran in, kept so that the test can check them after
// the step.
struct Arrival {
    SceneObject* object = nullptr;
    std::int32_t parameter = 0;
    std::int64_t frame = 0;
};

TEST(UIMover, ScreenUnitsPlaceTheLeftAndTopEdgesAndTheMoveLandsExactlyThere) {
    struct Case {
        glm::ivec2 screen;
        glm::vec2 units;   // left edge across, top edge down
        glm::vec2 size;    // pixels
        glm::vec2 target;  // the centre in canvas pixels, from the bottom-left
    };
    // A unit is a thousandth of the screen. First case: x = 100 x 1.08 + 216 / 2 = 216, and y =
    // 1920 - 200 x 1.92 - 192 / 2 = 1440. Units count down from the top while canvas pixels count
    // up from the bottom, hence the subtraction. The last case shows that the screen set at the
    // time is what counts: 500 x 0.72 + 50 = 410.
    const Case cases[] = {
        {{1080, 1920}, {100, 200}, {216, 192}, {216, 1440}},
        {{1080, 1920}, {0, 0}, {100, 100}, {50, 1870}},
        {{1080, 1920}, {1000, 1000}, {0, 0}, {1080, 0}},
        {{1080, 1920}, {333, 777}, {90, 30}, {404.64f, 413.16f}},
        {{720, 1280}, {500, 500}, {100, 50}, {410, 615}},
    };
    for (const Case& c : cases) {
        // A new engine for each case starts the frame count at 0 again, which the check for frame
        // 60 relies on.
        platform::Engine engine;  // 60 frames per second
        platform::Screen::setSize(c.screen.x, c.screen.y);
        SceneObject& element = makeElement(c.size.x, c.size.y, {30, 40, -2});
        std::vector<Arrival> arrivals;
        // The reference turns false once the mover is removed, so it can be tested after the mover
        // is gone, where a plain reference would dangle.
        ObjectRef<UIMover> mover(&UIMover::startMove(
            element, c.units.x, c.units.y, 1.0f,
            [&](SceneObject& o, std::int32_t p) {
                arrivals.push_back({&o, p, Time::frameCount()});
            },
            11));
        // The target is not stored as such; it is the start plus the difference, known as soon as
        // the move is started.
        EXPECT_NEAR(mover->startX + mover->xDiff, c.target.x, 1e-3f);
        EXPECT_NEAR(mover->startY + mover->yDiff, c.target.y, 1e-3f);
        // One frame short of the 60 that make up a second: no callback yet, and not on the target
        // early.
        engine.stepFrames(59);
        EXPECT_TRUE(arrivals.empty());
        EXPECT_NE(at(element), c.target);
        engine.step();
        ASSERT_EQ(arrivals.size(), 1u);
        EXPECT_EQ(arrivals[0].object, &element);
        EXPECT_EQ(arrivals[0].parameter, 11);
        EXPECT_EQ(arrivals[0].frame, 60);
        EXPECT_FLOAT_EQ(at(element).x, c.target.x);
        EXPECT_FLOAT_EQ(at(element).y, c.target.y);
        EXPECT_EQ(element.transform().position().z, -2.0f) << "z is kept";
        EXPECT_TRUE(mover) << "removal is one frame step later";
        engine.step();
        EXPECT_FALSE(mover);
        EXPECT_EQ(arrivals.size(), 1u);
    }
}

// Compares with plain equality, where the table above allows for float rounding.
TEST(UIMover, An216By192ElementAt100By200LandsExactlyOn216By1440) {
    platform::Engine engine;
    SceneObject& element = makeElement(216, 192);
    UIMover::startMove(element, 100, 200, 1.0f, {}, 0);
    engine.stepFrames(60);
    EXPECT_EQ(at(element), glm::vec2(216, 1440));
}

TEST(UIMover, FollowsItsCurveFrameByFrame) {
    const glm::vec2 start(100, 200);
    const glm::vec2 target(-300, 900.5f);
    for (const InterpolationMain* curve :
         {static_cast<const InterpolationMain*>(&Interpolation::linear),
          static_cast<const InterpolationMain*>(&Interpolation::sineOut),
          static_cast<const InterpolationMain*>(&Interpolation::bounceOut)}) {
        platform::Engine engine{atFrameDelta(0.1f)};
        SceneObject& element = makeElement(10, 10, {start, 0});
        UIMover::startMoveNonScaled(element, target.x, target.y, 1.0f, {}, 0, *curve);
        // Frames 1 to 9 are compared within a tolerance, since 0.1 s has no exact float and the
        // summed time drifts slightly from frame / 10.
        for (int frame = 1; frame <= 9; ++frame) {
            engine.step();
            const glm::vec2 expected =
                start + (target - start) * curve->apply(static_cast<float>(frame) / 10.0f);
            EXPECT_NEAR(at(element).x, expected.x, 1e-3f) << frame;
            EXPECT_NEAR(at(element).y, expected.y, 1e-3f) << frame;
        }
        // The landing frame must hit the target exactly, whatever rounding built up on the way.
        engine.step();
        EXPECT_EQ(at(element), target);
    }
}

TEST(UIMover, KeepsItsOffsetWhenTheParentMoves) {
    platform::Engine engine{atFrameDelta(0.25f)};
    SceneObject& parent = SceneObject::create("panel");
    parent.transform().setPosition({540, 960, 0});
    SceneObject& element = makeElement(100, 100, {500, 900, 0});
    element.transform().setParent(&parent.transform());
    int calls = 0;
    UIMover& mover = UIMover::startMoveNonScaled(
        element, 700, 900, 1.0f, [&](SceneObject&, std::int32_t) { ++calls; }, 0);
    // The parent's position is noted at the start; how far it has moved since then is added to the
    // element's path.
    EXPECT_EQ(mover.parentStartX, 540.0f);
    EXPECT_EQ(mover.parentStartY, 960.0f);
    engine.stepFrames(2);
    EXPECT_EQ(at(element), glm::vec2(600, 900));
    parent.transform().setPosition({590, 960, 0});  // 50 to the right, mid-tween
    engine.step();
    EXPECT_EQ(at(element), glm::vec2(700, 900));  // 650 along the way, plus the parent's 50
    engine.step();
    // The landing is shifted as well: 700 plus the parent's 50, not the target first given.
    EXPECT_EQ(at(element), glm::vec2(750, 900));
    EXPECT_EQ(calls, 1);
}

TEST(UIMover, StartMoveByCountsDownAndShiftsByHalfTheElement) {
    platform::Engine engine{atFrameDelta(0.25f)};
    SceneObject& element = makeElement(100, 60, {300, 800, 0});
    // 100 across is 108 pixels, 50 down is 96; then half the element left and down.
    UIMover::startMoveBy(element, 100, 50, 1.0f, {}, 0);
    engine.stepFrames(4);
    EXPECT_EQ(at(element), glm::vec2(300 + 108 - 50, 800 - 96 - 30));
}

TEST(UIMover, StopMoveLeavesTheElementWithoutACallback) {
    platform::Engine engine{atFrameDelta(0.25f)};
    SceneObject& element = makeElement(10, 10, {0, 0, 0});
    int calls = 0;
    ObjectRef<UIMover> mover(&UIMover::startMoveNonScaled(
        element, 400, 0, 1.0f, [&](SceneObject&, std::int32_t) { ++calls; }, 0));
    // Half of the 400 pixels, so the element must stay at 200 once stopped.
    engine.stepFrames(2);
    mover->stopMove();
    // Like an arrived mover, a stopped one is gone after the next step.
    engine.step();
    EXPECT_FALSE(mover);
    engine.stepFrames(4);
    EXPECT_EQ(at(element), glm::vec2(200, 0));
    EXPECT_EQ(calls, 0);
}

// Zero and negative durations are treated alike: the element does not jump to the target and the
// callback is dropped, so code that waits for the callback must not pass them.
TEST(UIMover, WithoutADurationRemovesItselfWithoutMovingOrCallingBack) {
    for (const float duration : {0.0f, -1.0f}) {
        platform::Engine engine;
        SceneObject& element = makeElement(10, 10, {5, 6, 7});
        int calls = 0;
        ObjectRef<UIMover> mover(&UIMover::startMoveNonScaled(
            element, 400, 0, duration, [&](SceneObject&, std::int32_t) { ++calls; }, 0));
        engine.step();
        EXPECT_FALSE(mover) << duration;
        EXPECT_EQ(element.transform().position(), glm::vec3(5, 6, 7));
        EXPECT_EQ(calls, 0);
    }
}

TEST(UIMover, RestartingOnTheMoverKeepsItsCallbackAndCurve) {
    platform::Engine engine{atFrameDelta(0.25f)};
    SceneObject& element = makeElement(10, 10, {0, 0, 0});
    std::vector<std::int32_t> parameters;
    UIMover& mover = UIMover::startMoveNonScaled(
        element, 100, 0, 1.0f, [&](SceneObject&, std::int32_t p) { parameters.push_back(p); }, 4,
        Interpolation::sineIn);
    engine.stepFrames(2);
    // This short form leaves out callback, parameter and curve, and the mover keeps those of the
    // first start. Time goes back to 0, and the new path begins where the element stands, about
    // 29.3 across (100 x 0.2929).
    mover.startMove(0, 100, 0.5f);
    EXPECT_EQ(mover.interpolation, &Interpolation::sineIn);
    EXPECT_EQ(mover.currentTime, 0.0f);
    const glm::vec2 from = at(element);
    engine.step();
    const glm::vec2 expected = from + (glm::vec2(0, 100) - from) * kSineInHalf;
    EXPECT_NEAR(at(element).x, expected.x, 1e-4f);
    EXPECT_NEAR(at(element).y, expected.y, 1e-4f);
    engine.step();
    EXPECT_EQ(at(element), glm::vec2(0, 100));
    // One entry: the interrupted move never arrived, and the new one reported with the old
    // parameter.
    EXPECT_EQ(parameters, std::vector<std::int32_t>{4});
}

TEST(UIMover, ACallbackMayStartItsMoverAgain) {
    // The mover removes itself a step after arriving, so a restart from the callback lives on.
    platform::Engine engine{atFrameDelta(0.25f)};
    SceneObject& element = makeElement(10, 10, {0, 0, 0});
    int arrivals = 0;
    // Added by hand rather than through the static start, so that the callback can capture the
    // mover before the move begins.
    UIMover& mover = element.addComponent<UIMover>();
    mover.startMove(
        100, 0, 1.0f,
        [&](SceneObject&, std::int32_t) {
            // Restarts at the first arrival alone; without the count the mover would restart at
            // each arrival and never end.
            if (++arrivals == 1) mover.startMove(100, 100, 1.0f);
        },
        0);
    // Two moves of four frames each: the restart in frame 4 begins its own time in frame 5 and
    // arrives in frame 8.
    engine.stepFrames(8);
    EXPECT_EQ(at(element), glm::vec2(100, 100));
    EXPECT_EQ(arrivals, 2);
}

}  // namespace
}  // namespace toolkit
