/*
 * Tests the frame rate sampler in two parts: its outlier statistics on plain containers, and the
 * sampling routine on an engine stepped by hand. A sample collects a number of readings at a given
 * rate, leaves out those too far from the mean and hands one figure to its callback. The frame
 * rate is set through the engine's frame delta and time is virtual, so the readings are known
 * beforehand and do not depend on the machine.
 */
#include "gm/services/nvx_gm_fps_sampler.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <optional>
#include <vector>

#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/time/time.hpp"
#include "runtime/log/nvx_log.hpp"
#include "tests/support/live_tune_test_support.hpp"

using NuvixGM::NvxGmFpsSampler;
using testsupport::frameDeltaFor;

namespace {

constexpr auto identity = [](float value) { return value; };

std::vector<float> kept(const std::vector<float>& readings, double k) {
    std::vector<float> result;
    for (float value : NvxGmFpsSampler::SkipOutliers(readings, k, identity)) result.push_back(value);
    return result;
}

// The deviation divides by the number of readings. For 60, 60, 60, 30 the mean is 52.5 and the
// squared distances add up to 675; 675 / 4 = 168.75, whose root is 12.990381. The 60s lie 7.5 away
// and stay. The limit itself is inclusive, as 10 and 20 show.
TEST(FpsSamplerStatistics, DropsWhatLiesBeyondOneDeviation) {
    const struct {
        std::vector<float> readings;
        std::vector<float> kept;
        double deviation;
    } cases[] = {
        {{60, 60, 60, 30}, {60, 60, 60}, 12.990381},  // 30 is 22.5 away
        {{58, 60, 62}, {60}, 1.632993},               // 58 and 62 lie 2 away
        {{45, 45, 45, 45}, {45, 45, 45, 45}, 0.0},    // sigma 0: all stay
        {{10, 20}, {10, 20}, 5.0},                    // exactly one deviation away: kept
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kept(c.readings, 1.0), c.kept);
        EXPECT_NEAR(NvxGmFpsSampler::StandardDeviation(c.readings, identity), c.deviation, 1e-6);
    }
}

// With k = 0 only readings equal to the mean 5 pass. In the second case the mean is 5 and the
// deviation is the root of 10 / 5, about 1.414, so 7 and 3 drop out, 2 away, and the rest keeps
// its input order. No readings give NaN as deviation, which equals nothing and needs isnan.
TEST(FpsSamplerStatistics, KZeroKeepsOnlyTheMeanAndOrderIsKept) {
    EXPECT_EQ(kept({4, 5, 6, 5}, 0.0), (std::vector<float>{5, 5}));
    EXPECT_EQ(kept({7, 3, 5, 6, 4}, 1.0), (std::vector<float>{5, 6, 4}));
    EXPECT_TRUE(kept({}, 1.0).empty());
    EXPECT_TRUE(std::isnan(NvxGmFpsSampler::StandardDeviation(std::vector<float>{}, identity)));
}

TEST(FpsSamplerStatistics, SelectorAndLazyEvaluationOverAnyElement) {
    struct Reading {
        int frame;
        double fps;
    };
    std::vector<Reading> readings{{1, 60}, {2, 60}, {3, 60}, {4, 30}};
    // The filter refers to the vector instead of copying it, so readings must outlive it. With the
    // 30 still in place, frame 4 would be dropped.
    auto filtered = NvxGmFpsSampler::SkipOutliers(readings, 1.0, [](const Reading& r) { return r.fps; });
    // Nothing is read before the first enumeration.
    readings[3].fps = 60;
    std::vector<int> frames;
    for (const Reading& r : filtered) frames.push_back(r.frame);
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 4}));

    // A sequence that is no array is copied once, at the first enumeration.
    std::list<int> values{1, 1, 1, 100};
    auto fromList = NvxGmFpsSampler::SkipOutliers(values, 1.0, [](int v) { return static_cast<double>(v); });
    // Added after the filter was made but before it is read, so it still counts: the mean is 20.8
    // and the deviation 39.6, which drops 100 and keeps four ones.
    values.push_back(1);
    std::vector<int> out(fromList.begin(), fromList.end());
    EXPECT_EQ(out, (std::vector<int>{1, 1, 1, 1}));
    // Emptying the list no longer matters, because the second pass runs over the copy made by the
    // first.
    values.clear();
    std::vector<int> again(fromList.begin(), fromList.end());
    EXPECT_EQ(again, out);
    EXPECT_NEAR(NvxGmFpsSampler::StandardDeviation(std::list<int>{2, 4, 4, 4, 5, 5, 7, 9},
                                                   [](int v) { return static_cast<double>(v); }),
                2.0, 1e-12);
}

// The engine starts at 50 frames per second, so a frame lasts 0.02 s. It is declared before the
// sampler and therefore outlives it.
class FpsSamplerTest : public ::testing::Test {
protected:
    FpsSamplerTest() { NuvixLog::NvxLog::IsDebugModeOn = true; }
    ~FpsSamplerTest() override { NuvixLog::NvxLog::IsDebugModeOn = false; }

    void setFps(float fps) { engine.setFrameDelta(frameDeltaFor(fps)); }
    // Steps at `fps` until the sampler holds `count` readings.
    void readAt(float fps, std::size_t count) {
        setFps(fps);
        // The step limit makes a stuck sampler fail the test instead of hanging it. A failed
        // ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(engine.stepUntil([&] { return sampler.Snapshots().size() >= count; }, 1000));
    }

    platform::ConsoleCapture console;
    platform::Engine engine{[] {
        platform::EngineConfig config;
        config.frameDelta = frameDeltaFor(50.0f);
        return config;
    }()};
    NvxGmFpsSampler sampler;
    std::vector<float> results;
    NvxGmFpsSampler::Callback record = [this](float fps) { results.push_back(fps); };
};

TEST_F(FpsSamplerTest, OneReadingAboutATenthOfASecondLater) {
    const double start = platform::Time::unscaledTime();
    double reportedAt = 0.0;
    sampler.TakeSample(1, 10, [&](float fps) {
        results.push_back(fps);
        reportedAt = platform::Time::unscaledTime();
    });
    ASSERT_TRUE(engine.stepUntil([&] { return !results.empty(); }, 100));
    EXPECT_EQ(results, std::vector<float>{50.0f});
    // Virtual time: the reading comes in the first frame after 0.1 s.
    EXPECT_GE(reportedAt - start, 0.1);
    // Allows two frames of 0.02 s beyond the 0.1 s, for the start of the routine and for the frame
    // in which the wait ends.
    EXPECT_LT(reportedAt - start, 0.1 + 2 * 0.02 + 1e-6);
    // Another 0.4 s, time enough for further readings if the routine had not ended after its one.
    engine.stepFrames(20);
    EXPECT_EQ(results.size(), 1u);
}

// The mean of 64, 64, 64, 32 is 56 and the deviation about 13.86. 32 lies 24 away and is left out,
// so the callback gets 64 and not 56.
TEST_F(FpsSamplerTest, SlowFrameIsAnOutlierOfTheMeasurement) {
    // A reading every millisecond: each frame gives one.
    sampler.TakeSample(4, 1000, record);
    readAt(64.0f, 3);
    readAt(32.0f, 4);
    ASSERT_TRUE(engine.stepUntil([&] { return !results.empty(); }, 10));
    EXPECT_EQ(sampler.Snapshots(), (std::vector<float>{64, 64, 64, 32}));
    EXPECT_EQ(results, std::vector<float>{64.0f});
}

// The second call clears the readings, but the routine already running goes on with its own count
// of three and its own callback; the new count and callback are dropped. A result of exactly 40
// shows that the two readings at 64 are gone.
TEST_F(FpsSamplerTest, SecondSampleRestartsTheRunningOneAndOnlyItReports) {
    sampler.TakeSample(3, 1000, record);
    readAt(64.0f, 2);
    std::vector<float> second;
    sampler.TakeSample(2, 1000, [&](float fps) { second.push_back(fps); });
    EXPECT_TRUE(sampler.Snapshots().empty());
    EXPECT_TRUE(console.contains(platform::LogChannel::Error,
                                 "Coroutine ALREADY exists! Key: NvxGmFpsSampler<FpsSampler>"));
    readAt(40.0f, 3);  // the first routine counts to its own three again
    ASSERT_TRUE(engine.stepUntil([&] { return !results.empty(); }, 10));
    engine.stepFrames(10);
    EXPECT_EQ(results, std::vector<float>{40.0f});
    EXPECT_TRUE(second.empty());
}

// A refused call reports the error without calling back and leaves no routine behind. Otherwise
// the valid call afterwards would meet an existing key and its sample would not start.
TEST_F(FpsSamplerTest, NoReadingsOrNoRateIsRefusedAndTheSamplerStaysUsable) {
    sampler.TakeSample(0, 10, record);
    sampler.TakeSample(3, 0, record);
    EXPECT_EQ(
        console.count("[NvxGmFpsSampler] : A sample needs at least one reading at one reading per second "
                      "or more."),
        2u);
    sampler.TakeSample(1, 10, record);
    ASSERT_TRUE(engine.stepUntil([&] { return !results.empty(); }, 100));
    EXPECT_EQ(results, std::vector<float>{50.0f});
    EXPECT_FALSE(console.contains("ALREADY exists"));
}

}  // namespace
