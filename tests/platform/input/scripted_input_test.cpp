/*
 * Drives the engine frame by frame with pointer and touch events queued for given times, then
 * reads the outcome through the static Input calls. Each step moves engine time on by 0.1 s and
 * applies the events that have come due by then. A test therefore schedules first, steps, and
 * checks before the next step, since the button down and up states belong to one frame.
 */
#include "platform/input/scripted_input.hpp"

#include <gtest/gtest.h>

#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"

using namespace platform;

namespace {

class ScriptedFixture : public ::testing::Test {
protected:
    Engine engine{[] {
        EngineConfig c;
        c.frameDelta = 0.1f;
        return c;
    }()};
    ScriptedInput& script = Input::scripted();

    static PointerEvent at(PointerAction action, glm::vec2 position) { return {action, position, 0, 0, {}}; }
};

}  // namespace

TEST_F(ScriptedFixture, ScheduledEventsApplyAtTheFirstFrameThatReachesThem) {
    script.schedule(0.2, at(PointerAction::Press, {100, 100}));
    script.schedule(0.3, at(PointerAction::Move, {150, 100}));
    script.schedule(0.35, at(PointerAction::Release, {150, 120}));
    EXPECT_EQ(script.scheduledCount(), 3u);
    engine.step();  // t = 0.1
    EXPECT_FALSE(Input::getMouseButton(0));
    engine.step();  // t = 0.2
    EXPECT_TRUE(Input::getMouseButtonDown(0));
    engine.step();  // t = 0.3
    // The pointer went from x 100 to 150, and the axis reads a tenth of the pixels moved: 50
    // becomes 5.0.
    EXPECT_FLOAT_EQ(Input::getAxis("Mouse X"), 5.0f);
    EXPECT_TRUE(Input::getMouseButton(0));
    engine.step();  // t = 0.4: the release at 0.35
    EXPECT_TRUE(Input::getMouseButtonUp(0));
    // The release carries a position of its own, so it also moves the pointer: 120 - 100 = 20
    // pixels, read as 2.0.
    EXPECT_FLOAT_EQ(Input::getAxis("Mouse Y"), 2.0f);
    EXPECT_EQ(script.scheduledCount(), 0u);
}

TEST_F(ScriptedFixture, EventsScheduledOutOfOrderApplyInTimeOrder) {
    script.schedule(0.2, at(PointerAction::Release, {0, 0}));
    script.schedule(0.1, at(PointerAction::Press, {0, 0}));
    engine.step();
    EXPECT_TRUE(Input::getMouseButtonDown(0));
    engine.step();
    EXPECT_TRUE(Input::getMouseButtonUp(0));
}

TEST_F(ScriptedFixture, TouchesDueInOneFrameLandTogether) {
    script.schedule(0.0, {PointerAction::TouchBegin, {10, 20}, 0, 2, {}});
    script.schedule(0.1, {PointerAction::TouchMove, {30, 20}, 0, 2, {}});
    script.schedule(0.2, {PointerAction::TouchEnd, {30, 20}, 0, 2, {}});
    engine.step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::getTouch(0).fingerId, 2);
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Began);  // begin at 0 and move at 0.1 both landed
    EXPECT_EQ(Input::getTouch(0).position, glm::vec2(30, 20));
    engine.step();
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Ended);
}

TEST_F(ScriptedFixture, ClearingDropsWhatIsStillScheduled) {
    script.schedule(0.1, at(PointerAction::Press, {1, 1}));
    script.schedule(5.0, at(PointerAction::Release, {1, 1}));
    engine.step();
    EXPECT_EQ(script.scheduledCount(), 1u);
    script.clearScheduled();
    EXPECT_EQ(script.scheduledCount(), 0u);
    // Sixty more frames of 0.1 s take the time to about 6.1 s, past the 5.0 s at which the dropped
    // release was due.
    engine.stepFrames(60);
    EXPECT_TRUE(Input::getMouseButton(0)) << "the release never came";
}
