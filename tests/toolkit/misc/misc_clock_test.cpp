/*
 * Checks the clock readings that Misc hands out, from three sources: a clock set by hand, the
 * system clock and the virtual clock of a running engine. The chosen clock is state shared by the
 * whole process, so a test that sets one has to set null again before its clock object goes out of
 * scope. With null set, Misc reads the engine's clock while an engine exists. Expected values
 * count from 2020-01-01 00:00 in local time, so they do not depend on a time zone.
 */
#include "toolkit/misc/misc_clock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/engine/engine.hpp"
#include "toolkit/misc/misc.hpp"

namespace toolkit {
namespace {

using namespace std::chrono;

// Both readings are plain fields, so a test moves time by assigning to them; it stands still
// otherwise.
class ScriptedClock final : public MiscClock {
public:
    LocalTime localNow() const override { return local; }
    std::int64_t millisecondsSinceBoot() const override { return sinceBoot; }

    LocalTime local{};
    std::int64_t sinceBoot = 0;
};

class MiscClocks : public ::testing::Test {
protected:
    void SetUp() override { Misc::setClock(&clock); }
    // Misc holds the address of the fixture's clock, which dies with the fixture, so it must be
    // dropped here.
    void TearDown() override { Misc::setClock(nullptr); }

    ScriptedClock clock;
};

TEST_F(MiscClocks, CountFromTheStartOf2020LocalTime) {
    struct Case {
        MiscClock::LocalTime local;
        std::int32_t seconds;
        std::int64_t milliseconds;
    };
    constexpr local_days kStart{2020y / January / 1};
    // The second row is 86400 + 1 = 86401 s, its 250 ms showing only in milliseconds. The 2024 row
    // is 1529 days and 13 hours: 1529 * 86400 + 46800 = 132152400 s.
    const Case cases[] = {
        {kStart, 0, 0},
        {kStart + days{1} + seconds{1} + milliseconds{250}, 86401, 86401250},
        {kStart - milliseconds{500}, 0, -500},  // truncated toward zero
        {kStart - seconds{90}, -90, -90000},
        {local_days{2024y / March / 9} + hours{13} + milliseconds{7}, 132152400, 132152400007},
        // Past 2088 the 32-bit second count wraps; milliseconds do not.
        {kStart + seconds{INT64_C(1) << 31}, INT32_MIN, (INT64_C(1) << 31) * 1000},
    };
    for (const Case& c : cases) {
        clock.local = c.local;
        EXPECT_EQ(Misc::getCurrentSecond(), c.seconds);
        EXPECT_EQ(Misc::getCurrentSecondForTimeManager(), c.seconds);
        EXPECT_EQ(Misc::getCurrentMilliSecond(), c.milliseconds);
    }
}

TEST_F(MiscClocks, ElapsedTimeReadsTheBootClock) {
    clock.sinceBoot = 123456789;
    EXPECT_EQ(Misc::ElapsedTime(), 123456789);
    EXPECT_EQ(&Misc::clock(), &clock);
}

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        // An unset TZ leaves _old empty, which is not the same as TZ set to an empty text. The
        // text is copied because setenv may invalidate the pointer that getenv gave.
        if (const char* old = std::getenv("TZ")) {
            _old = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // tzset has to follow the change here too, or the C library could go on using the test's zone.
    ~ScopedTimeZone() {
        if (_old) {
            ::setenv("TZ", _old->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> _old;
};

TEST(SystemMiscClock, ReadsTheLocalTimeZone) {
    // POSIX zone texts give the offset to add to local time to reach UTC, so -3 means a zone ahead
    // of UTC.
    const ScopedTimeZone zone("XYZ-3");  // three hours east of UTC, no daylight saving
    const SystemMiscClock clock;
    const auto utc = duration_cast<milliseconds>(system_clock::now().time_since_epoch());
    const auto local = clock.localNow().time_since_epoch();
    // Both readings fall within the same minute of a loaded machine; the zone shift is 3 h.
    EXPECT_NEAR(duration_cast<duration<double>>(local - utc).count(), 3 * 3600.0, 60.0);
}

TEST(SystemMiscClock, HasNoBootClockOffAndroid) {
#if defined(__ANDROID__)
    EXPECT_GT(SystemMiscClock().millisecondsSinceBoot(), 0);
#else
    EXPECT_EQ(SystemMiscClock().millisecondsSinceBoot(), 0);
    // With no clock set and no engine alive, Misc falls back to the same boot reading of 0.
    EXPECT_EQ(Misc::ElapsedTime(), 0);
#endif
}

TEST(MiscEngineClock, TheMillisecondClockFollowsTheEnginesVirtualClock) {
    Misc::setClock(nullptr);
    platform::EngineConfig config;
    config.startUtc = platform::DateTime::fromCivil(2024, 5, 1, 12, 0, 0);
    config.frameDelta = 0.25f;
    platform::Engine engine(std::move(config));
    // Read after the engine exists, so this is the engine's start time and the base for both
    // differences below.
    const std::int64_t before = Misc::getCurrentMilliSecond();
    // The engine's local time, counted from 2020-01-01 00:00 local.
    const platform::DateTime local = engine.clock().localNow();
    const platform::DateTime start2020 = platform::DateTime::fromCivil(2020, 1, 1);
    EXPECT_EQ(before, (local - start2020).ticks / platform::TimeSpan::TicksPerMillisecond);

    // 8 frames of 0.25 s advance the virtual clock by exactly 2000 ms.
    engine.stepFrames(8);  // two simulated seconds, however long the machine takes
    EXPECT_EQ(Misc::getCurrentMilliSecond() - before, 2000);

    // A clock set by hand still wins while the engine runs.
    ScriptedClock scripted;
    scripted.local = MiscClock::LocalTime{local_days{2020y / January / 1}} + milliseconds{42};
    Misc::setClock(&scripted);
    EXPECT_EQ(Misc::getCurrentMilliSecond(), 42);
    // Going back to null shows that the engine's time was unaffected by the scripted clock, and
    // drops the pointer before scripted is destroyed.
    Misc::setClock(nullptr);
    EXPECT_EQ(Misc::getCurrentMilliSecond() - before, 2000);
}

}  // namespace
}  // namespace toolkit
