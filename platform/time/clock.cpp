/*
 * Reads the standard clocks for real time and derives local time for either kind of clock from its
 * own utcNow().
 */
#include "platform/time/clock.hpp"

#include <chrono>
#include <ctime>

namespace platform {

double wallSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

DateTime Clock::localNow() const {
    const DateTime utc = utcNow();
    // The offset comes from the machine's present date even on a virtual clock; two hours east
    // gives 7200 * 10,000,000 = 72,000,000,000 ticks.
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    // Rebuilt from ticks because operator+ would keep the Utc kind.
    return DateTime((utc + TimeSpan{local.tm_gmtoff * TimeSpan::TicksPerSecond}).ticks(),
                    DateTimeKind::Local);
}

RealClock::RealClock() : _origin(wallSeconds()) {}

double RealClock::monotonicSeconds() const { return wallSeconds() - _origin; }

DateTime RealClock::utcNow() const { return DateTime::fromSystemTime(std::chrono::system_clock::now()); }

VirtualClock::VirtualClock() : VirtualClock(DateTime::fromSystemTime(std::chrono::system_clock::now())) {}

VirtualClock::VirtualClock(DateTime startUtc) : _startUtc(startUtc) {}

}  // namespace platform
