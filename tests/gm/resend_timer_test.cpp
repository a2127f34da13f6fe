#include "gm/resend_timer.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "platform/time/time.hpp"
#include "runtime/routines/coroutine_controller.hpp"
#include "tests/support/engine_test.hpp"

using NuvixGM::ResendTimer;

namespace {

constexpr float kFrameDelta = 0.1f;
constexpr const char* kKey = "testResend";

// The engine on its virtual clock, and a wall clock the test moves by hand.
class ResendTimerTest : public testsupport::EngineTest {
protected:
    ResendTimerTest() : EngineTest(kFrameDelta) {}
    void SetUp() override {
        startEngine();
        previous = ResendTimer::SetWallClock([this] { return wall; });
    }
    void TearDown() override { ResendTimer::SetWallClock(previous); }

    // Frames until the action has run, the wall moving `wallPerFrame` seconds each frame.
    int framesUntilRun(double wallPerFrame, int maxFrames = 100000) {
        for (int frame = 0; frame < maxFrames; ++frame) {
            if (runs > 0) return frame;
            wall += wallPerFrame;
            step();
        }
        return -1;
    }

    double wall = 1000.0;
    int runs = 0;
    ResendTimer::WallClock previous;
};

struct PaceCase {
    const char* name;
    double wallPerFrame;  // wall seconds per frame of 0.1 s of engine time
    int frames;           // frames until the resend runs: whichever clock is slower decides
};

class ResendPaceTest : public ResendTimerTest, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(ResendPaceTest, WaitsForBothClocks) {
    const PaceCase& c = GetParam();
    ResendTimer::After(
        10.0f, [this] { ++runs; }, kKey);
    const int frames = framesUntilRun(c.wallPerFrame);
    // A few frames either way: the start frame, the frame that ends the wait and the
    // wall clock's sums.
    EXPECT_GE(frames, c.frames - 1) << frames;
    EXPECT_LE(frames, c.frames + 3) << frames;
    EXPECT_EQ(runs, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Paces, ResendPaceTest,
    ::testing::Values(
        // The wall keeps up with the engine: 10 s of engine time, 100 frames.
        PaceCase{"wallAsFast", 0.1, 100},
        // A virtual clock far ahead of the wall: the frames go on until the wall has passed 10 s.
        PaceCase{"virtualClockAhead", 1.0 / 1024, 10240},
        // The wall ahead of the engine (a slow device): 10 s of engine time still count.
        PaceCase{"wallAhead", 1.0, 100}),
    [](const ::testing::TestParamInfo<PaceCase>& info) { return std::string(info.param.name); });

TEST_F(ResendTimerTest, TwoAttemptsOfARequestAreTenWallSecondsApartWhileTheEngineRunsAhead) {
    std::vector<double> attempts;
    std::vector<int> attemptFrames;
    // A request sent, and resent after each failure until it has gone three times.
    std::function<void()> attempt = [&] {
        attempts.push_back(wall);
        attemptFrames.push_back(platform::Time::frameCount());
        if (attempts.size() < 3) ResendTimer::After(10.0f, attempt, kKey);
    };
    attempt();
    for (int frame = 0; frame < 100000 && attempts.size() < 3; ++frame) {
        wall += 0.002;  // 50 frames of 0.1 s of engine time per wall second
        step();
    }
    ASSERT_EQ(attempts.size(), 3u);
    for (std::size_t i = 1; i < attempts.size(); ++i) {
        EXPECT_GE(attempts[i] - attempts[i - 1], 10.0) << i;
        // The engine ran on meanwhile: far more than 10 s of its time passed.
        EXPECT_GE((attemptFrames[i] - attemptFrames[i - 1]) * kFrameDelta, 100.0) << i;
    }
}

TEST_F(ResendTimerTest, ANestedWaitInARoutineEndsOnceBothClocksHavePassed) {
    bool done = false;
    const auto routine = [&]() -> platform::Routine {
        SKYDIVE_ROUTINE;
        co_yield ResendTimer::Wait(10.0f);
        done = true;
    };
    NuvixCoroutine::CoroutineController::StartCoroutine(routine(), kKey, false);
    stepSeconds(30);  // 30 s of engine time, the wall still
    EXPECT_FALSE(done);
    wall += 9.9;
    step(2);
    EXPECT_FALSE(done);
    wall += 0.1;
    step(2);
    EXPECT_TRUE(done);
}

}  // namespace
