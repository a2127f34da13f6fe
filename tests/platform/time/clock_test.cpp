/*
 * Checks that the engine's virtual clock feeds the stopwatch, the Time functions and UTC alike,
 * and that calendar dates convert to ticks and back. No real time passes, so exact sums can be
 * expected.
 */
#include "platform/time/clock.hpp"

#include <gtest/gtest.h>

#include "platform/engine/engine.hpp"
#include "platform/time/time.hpp"

using namespace platform;

TEST(VirtualTime, EveryTimeSourceFollowsTheSimulation) {
    const DateTime start = DateTime::fromCivil(2026, 12, 23, 10, 0, 0);
    EngineConfig config;
    config.frameDelta = 0.25f;
    config.startUtc = start;
    Engine engine(std::move(config));
    Stopwatch watch;
    watch.start();
    // 8 frames of 0.25 s make 2.0 s.
    engine.stepFrames(8);
    EXPECT_DOUBLE_EQ(watch.elapsedSeconds(), 2.0);
    EXPECT_DOUBLE_EQ(Time::realtimeSinceStartup(), 2.0);
    EXPECT_EQ(Time::utcNow(), start + TimeSpan::fromSeconds(2));
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.25f);
    Time::setTimeScale(0.0f);
    // With scale 0 the raw delta is still 0.25, but the scaled delta is 0 and time() stays at 2.0.
    engine.step();
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.0f);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.25f);
    EXPECT_DOUBLE_EQ(Time::time(), 2.0);
}

TEST(DateTimeCalendar, CivilFieldsRoundTrip) {
    // A leap day, just before midnight.
    const DateTime t = DateTime::fromCivil(2024, 2, 29, 23, 59, 58, 250);
    EXPECT_EQ(t.year(), 2024);
    EXPECT_EQ(t.month(), 2);
    EXPECT_EQ(t.day(), 29);
    EXPECT_EQ(t.hour(), 23);
    EXPECT_EQ(t.minute(), 59);
    EXPECT_EQ(t.second(), 58);
    EXPECT_EQ(t.millisecond(), 250);
    EXPECT_EQ(DateTime::fromCivil(1970, 1, 1).ticks(), DateTime::UnixEpochTicks);
    // Weekdays count from Sunday as 0, so Wednesday is 3.
    EXPECT_EQ(DateTime::fromCivil(1, 1, 1).dayOfWeek(), 1);  // Monday
    EXPECT_EQ(DateTime::fromCivil(2026, 12, 23).dayOfWeek(), 3);
    EXPECT_EQ(DateTime::unixEpoch().toUnixMilliseconds(), 0);
}
