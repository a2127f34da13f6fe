/*
 * Measures how long a progress step lasted and checks how the record is written to JSON. Tests
 * build a record, step the engine to let virtual time pass, then close the record with Finalize
 * and read a duration in whole seconds. In between, the stopwatch may be paused, saved and
 * resumed.
 */
#include "gm/services/player_progress.hpp"

#include <gtest/gtest.h>

#include <string>

#include "gm/services/player_progress_collection.hpp"
#include "platform/engine/engine.hpp"
#include "platform/serial/record_json.hpp"

using NuvixGM::Models::PlayerProgress;
using NuvixGM::Models::PlayerProgressCollection;

namespace {

// Half-second frames: every duration below is exact in binary.
class PlayerProgressTest : public ::testing::Test {
protected:
    PlayerProgressTest()
        : engine([] {
              platform::EngineConfig config;
              config.frameDelta = 0.5f;
              return config;
          }()) {}
    // Two frames make a second, so pass multiples of 0.5: the cast drops any rest, and 0.75 would
    // step a single frame.
    void stepSeconds(float seconds) { engine.stepFrames(static_cast<int>(seconds * 2.0f)); }

    platform::Engine engine;
};

struct RoundingCase {
    float seconds;
    int expected;
};

TEST_F(PlayerProgressTest, FinalizeRoundsHalvesToTheEvenNeighbour) {
    // Truncation would fail at 1.5, rounding halves up at 0.5 and 2.5. 2.5 s is five frames and
    // gives 2; 3.5 s is seven and gives 4.
    const RoundingCase cases[] = {{0.0f, 0}, {0.5f, 0}, {1.5f, 2},  {2.5f, 2},
                                  {3.0f, 3}, {3.5f, 4}, {12.0f, 12}};
    for (const RoundingCase& c : cases) {
        PlayerProgress step("L001");
        stepSeconds(c.seconds);
        step.Finalize(1);
        EXPECT_EQ(step.stepDuration, c.expected) << c.seconds << " s";
        EXPECT_EQ(step.stepCount, 1);
        EXPECT_EQ(step.status, 1);
        EXPECT_FALSE(step.IsRunning());
    }
}

TEST_F(PlayerProgressTest, PausedTimeDoesNotCountAndSaveDurationAccumulates) {
    PlayerProgress step("L007");
    EXPECT_TRUE(step.IsRunning());
    stepSeconds(2.0f);
    step.Pause();
    step.Pause();  // twice is once
    stepSeconds(5.0f);
    step.Resume();
    step.Resume();
    stepSeconds(1.0f);
    step.SaveDuration();  // 3 s so far, folded in; the stopwatch is reset and stopped
    EXPECT_EQ(step.stepDuration, 3);
    EXPECT_FALSE(step.IsRunning());
    EXPECT_EQ(step.stepCount, 0);  // still a running step's record
    step.Resume();
    // Added to the saved 3 s this makes 7; a stopwatch that was not reset would give 10.
    stepSeconds(4.0f);
    step.Finalize(0);
    EXPECT_EQ(step.stepDuration, 7);
    EXPECT_EQ(step.Key(), "L0070");
}

TEST_F(PlayerProgressTest, RestoredRecordsStartPausedAndKeepTheirDuration) {
    auto restored = platform::fromJson<PlayerProgress>(
        R"({"stepName":"GameStart","stepCount":0,"stepDuration":40,"status":0})");
    ASSERT_TRUE(restored);
    EXPECT_FALSE(restored->IsRunning());
    // Time before Resume must not count: 40 + 2 is 42, not 45.
    stepSeconds(3.0f);
    restored->Resume();
    stepSeconds(2.0f);
    restored->Finalize(1);
    EXPECT_EQ(restored->stepDuration, 42);
    EXPECT_EQ(restored->Key(), "GameStart1");
}

TEST_F(PlayerProgressTest, CollectionSerializesTheFourFieldsInOrderWithoutTheStopwatch) {
    PlayerProgress step("L001");
    stepSeconds(12.0f);
    step.Finalize(1);
    PlayerProgressCollection collection;
    collection.ProgressList = {step};
    EXPECT_EQ(platform::toJson(collection),
              R"({"ProgressList":[{"stepName":"L001","stepCount":1,"stepDuration":12,"status":1}]})");
}

}  // namespace
