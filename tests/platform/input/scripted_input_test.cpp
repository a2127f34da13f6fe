#include "platform/input/scripted_input.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"

using namespace platform;

namespace {

class ScriptedFixture : public ::testing::Test {
protected:
    Engine engine{[] { EngineConfig c; c.frameDelta = 0.1f; return c; }()};
    ScriptedInput& script = Input::scripted();
};

}  // namespace

TEST_F(ScriptedFixture, ScheduledEventsApplyAtTheFirstFrameThatReachesThem) {
    ASSERT_TRUE(script.loadEvents("# a drag\n"
                                  "0.2 press 100 100\n"
                                  "0.3 move 150 100   # right\n"
                                  "\n"
                                  "0.35 release 150 120 0\n"));
    EXPECT_EQ(script.scheduledCount(), 3u);
    engine.step();  // t = 0.1
    EXPECT_FALSE(Input::getMouseButton(0));
    engine.step();  // t = 0.2
    EXPECT_TRUE(Input::getMouseButtonDown(0));
    engine.step();  // t = 0.3
    EXPECT_FLOAT_EQ(Input::getAxis("Mouse X"), 5.0f);
    EXPECT_TRUE(Input::getMouseButton(0));
    engine.step();  // t = 0.4: the release at 0.35
    EXPECT_TRUE(Input::getMouseButtonUp(0));
    EXPECT_FLOAT_EQ(Input::getAxis("Mouse Y"), 2.0f);
    EXPECT_EQ(script.scheduledCount(), 0u);
}

TEST_F(ScriptedFixture, EventsOutOfOrderAreSortedByTime) {
    ASSERT_TRUE(script.loadEvents("0.2 release 0 0\n0.1 press 0 0\n"));
    engine.step();
    EXPECT_TRUE(Input::getMouseButtonDown(0));
    engine.step();
    EXPECT_TRUE(Input::getMouseButtonUp(0));
}

TEST_F(ScriptedFixture, TouchLinesParse) {
    ASSERT_TRUE(script.loadEvents("0 touch-begin 2 10 20\n0.1 touch-move 2 30 20\n0.2 touch-end 2 30 20\n"));
    engine.step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::getTouch(0).fingerId, 2);
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Began);  // begin at 0 and move at 0.1 both landed
    EXPECT_EQ(Input::getTouch(0).position, glm::vec2(30, 20));
    engine.step();
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Ended);
}

TEST_F(ScriptedFixture, AFileWithBadLinesAddsNothing) {
    ConsoleCapture capture;
    EXPECT_FALSE(script.loadEvents("0.1 press 1 1\n"
                                   "0.2 jump 1 1\n"
                                   "-1 press 1 1\n"
                                   "0.3 press 1\n"
                                   "0.4 press 1 1 9\n"
                                   "0.5 move 1 1 extra\n",
                                   "test.events"));
    EXPECT_EQ(script.scheduledCount(), 0u);
    EXPECT_TRUE(capture.contains(LogChannel::Error, "test.events:2: unknown action \"jump\""));
    EXPECT_TRUE(capture.contains("test.events:3: expected a time"));
    EXPECT_TRUE(capture.contains("test.events:4: expected x and y"));
    EXPECT_TRUE(capture.contains("test.events:5: button must be 0, 1 or 2"));
    EXPECT_TRUE(capture.contains("test.events:6: unexpected \"extra\""));
    EXPECT_FALSE(capture.contains("test.events:1:"));
}

TEST_F(ScriptedFixture, EventsFileFromDisk) {
    const std::string path = ::testing::TempDir() + "scripted_input_test.events";
    {
        std::ofstream out(path);
        out << "0.1 press 7 8\n";
    }
    EXPECT_TRUE(script.loadEventsFile(path));
    engine.step();
    EXPECT_EQ(Input::mousePosition(), glm::vec2(7, 8));
    std::remove(path.c_str());

    ConsoleCapture capture;
    EXPECT_FALSE(script.loadEventsFile(path));
    EXPECT_TRUE(capture.contains(LogChannel::Error, "cannot open events file"));
}
