/*
 * Queues events on a ScriptedInput and reads them back through the static Input queries. Queued
 * events take effect when the engine steps, so each test alternates between queueing, stepping and
 * checking, with one step standing for one frame. Edges, axes, scroll and the back action describe
 * a single frame, while held buttons, the pointer position and live touches carry over from step
 * to step.
 */
#include "platform/input/input.hpp"

#include <gtest/gtest.h>

#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"

using namespace platform;

namespace {

class InputFixture : public ::testing::Test {
protected:
    Engine engine;
    // Must stay below engine: members are initialised in declaration order, and the scripted
    // source is fetched from input state that belongs to an engine.
    ScriptedInput& script = Input::scripted();
};

// What the three button queries say in one frame: down and up are the edges, held is the state at
// the end of the frame.
struct Edges {
    bool down, held, up;
};

Edges edges(int button = 0) {
    return {Input::getMouseButtonDown(button), Input::getMouseButton(button),
            Input::getMouseButtonUp(button)};
}

}  // namespace

TEST_F(InputFixture, ButtonEdgesLastOneFrame) {
    script.press({100, 200});
    EXPECT_FALSE(Input::getMouseButton(0));  // queued events wait for the next frame
    struct Frame {
        const char* action;
        Edges expected;
    };
    // Each row is one step. The press was queued above, so "press" is just a label here; of the
    // actions, the loop itself performs "release", and an empty one lets a frame pass without
    // events.
    const Frame frames[] = {
        {"press", {true, true, false}},    {"", {false, true, false}},  {"", {false, true, false}},
        {"release", {false, false, true}}, {"", {false, false, false}},
    };
    for (const Frame& f : frames) {
        // Compared as std::string, since == on two const char* would compare addresses.
        if (std::string(f.action) == "release") script.release({100, 200});
        engine.step();
        const Edges e = edges();
        EXPECT_EQ(e.down, f.expected.down) << f.action;
        EXPECT_EQ(e.held, f.expected.held) << f.action;
        EXPECT_EQ(e.up, f.expected.up) << f.action;
    }
    EXPECT_EQ(Input::mousePosition(), glm::vec2(100, 200));
}

TEST_F(InputFixture, PressAndReleaseInOneFrameGiveBothEdges) {
    script.press({5, 5}, 1);
    script.release({5, 5}, 1);
    engine.step();
    const Edges e = edges(1);
    EXPECT_TRUE(e.down);
    EXPECT_TRUE(e.up);
    // Held reflects where the button ended up, so a click that fits inside one frame shows in the
    // edges alone.
    EXPECT_FALSE(e.held);
    EXPECT_FALSE(Input::getMouseButtonDown(0));  // buttons are separate
}

TEST_F(InputFixture, AxesAreMovementThisFrameTimesSensitivity) {
    script.press({100, 100});
    engine.step();
    EXPECT_EQ(Input::getAxis("Mouse X"), 0.0f);  // a press puts the pointer down, it does not travel
    // Moves within a frame add up: (20, 0) + (10, -10) = (30, -10).
    script.move({120, 100});
    script.move({130, 90});
    engine.step();
    EXPECT_FLOAT_EQ(Input::getAxis("Mouse X"), 3.0f);  // 30 px x 0.1
    EXPECT_FLOAT_EQ(Input::getAxis("Mouse Y"), -1.0f);
    engine.step();
    EXPECT_EQ(Input::getAxis("Mouse X"), 0.0f);  // no movement, no axis
    Input::setMouseSensitivity(0.5f);
    script.release({150, 90});  // the release point counts as movement
    engine.step();
    // From x 130 to 150 is 20 px, times the new 0.5 gives 10.
    EXPECT_FLOAT_EQ(Input::getAxis("Mouse X"), 10.0f);
    EXPECT_TRUE(Input::getMouseButtonUp(0));
}

TEST_F(InputFixture, ScrollIsPerFrame) {
    script.scroll({0, 2});
    engine.step();
    EXPECT_EQ(Input::mouseScrollDelta(), glm::vec2(0, 2));
    // The axis is a tenth of the scroll delta: 2 x 0.1 = 0.2.
    EXPECT_FLOAT_EQ(Input::getAxis("Mouse ScrollWheel"), 0.2f);
    engine.step();
    EXPECT_EQ(Input::mouseScrollDelta(), glm::vec2(0, 0));
}

TEST_F(InputFixture, TouchPhasesAndTheEmulatedMouse) {
    script.touchBegin(0, {10, 10});
    engine.step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Began);
    EXPECT_TRUE(Input::getMouseButtonDown(0));  // the first finger drives the mouse
    EXPECT_EQ(Input::mousePosition(), glm::vec2(10, 10));

    script.touchMove(0, {25, 10});
    script.touchBegin(1, {300, 300});
    engine.step();
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Moved);
    // Measured from the touch's place in the last frame: 25 - 10 = 15, which also gives the mouse
    // axis 15 x 0.1 = 1.5 below.
    EXPECT_EQ(Input::getTouch(0).deltaPosition, glm::vec2(15, 0));
    EXPECT_EQ(Input::getTouch(1).fingerId, 1);
    EXPECT_EQ(Input::getTouch(1).phase, TouchPhase::Began);
    EXPECT_FLOAT_EQ(Input::getAxis("Mouse X"), 1.5f);
    EXPECT_EQ(Input::mousePosition(), glm::vec2(25, 10));  // the second finger does not move the mouse

    engine.step();
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Stationary);
    EXPECT_EQ(Input::getTouch(0).deltaPosition, glm::vec2(0, 0));

    script.touchEnd(0, {25, 10});
    engine.step();
    ASSERT_EQ(Input::touchCount(), 2);  // an ended touch is seen for one frame
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Ended);
    EXPECT_TRUE(Input::getMouseButtonUp(0));

    engine.step();
    ASSERT_EQ(Input::touchCount(), 1);
    // Index and finger id are different things: once finger 0 has left the list, finger 1 moves
    // down to index 0.
    EXPECT_EQ(Input::getTouch(0).fingerId, 1);
    EXPECT_FALSE(Input::getMouseButton(0));  // finger 1 began while 0 was down: it does not take over

    script.touchCancel(1);
    engine.step();
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Canceled);
    engine.step();
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputFixture, BadQueriesLogAndReadNeutral) {
    ConsoleCapture capture;
    engine.step();
    EXPECT_EQ(Input::getAxis("Horizontal"), 0.0f);
    // Asked twice on purpose, so that the count below can show the message is not repeated.
    EXPECT_EQ(Input::getAxis("Horizontal"), 0.0f);
    EXPECT_EQ(capture.count("axis \"Horizontal\" is not set up"), 1u);  // once per name
    // The neutral touch also has finger id 0, so the id alone does not tell it from a real first
    // finger; touchCount() does.
    EXPECT_EQ(Input::getTouch(0).fingerId, 0);
    EXPECT_TRUE(capture.contains(LogChannel::Error, "Input: no touch at index 0"));
    EXPECT_FALSE(Input::getMouseButton(7));
    EXPECT_TRUE(capture.contains(LogChannel::Error, "no mouse button 7"));
}

TEST_F(InputFixture, InputStateIsPerEngine) {
    script.press({1, 1});
    engine.step();
    {
        // While it lives, the static queries answer for this engine; when it is destroyed they go
        // back to the fixture's engine, whose button is still held.
        Engine other;
        other.step();
        EXPECT_FALSE(Input::getMouseButton(0));
    }
    EXPECT_TRUE(Input::getMouseButton(0));
}

TEST_F(InputFixture, TheBackActionLastsOneFrame) {
    EXPECT_FALSE(Input::backPressed());
    script.back();
    EXPECT_FALSE(Input::backPressed()) << "queued events wait for the next frame";
    engine.step();
    EXPECT_TRUE(Input::backPressed());
    engine.step();
    EXPECT_FALSE(Input::backPressed());
}
