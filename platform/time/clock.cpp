/*
 * Time sources behind Clock: the real clock reads the machine, the virtual one counts from a start
 * date, and both share the local-time conversion.
 */
#include "platform/time/clock.hpp"

#include <chrono>
#include <ctime>

#include "platform/backend/backend.hpp"

namespace platform {

double wallSeconds() { return backend::monotonicSeconds(); }

// The instant comes from this clock, virtual or not, but the offset from the machine's real date:
// at UTC+2, tm_gmtoff is 7200 and two hours are added.
DateTime Clock::localNow() const {
    const DateTime utc = utcNow();
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    return DateTime((utc + TimeSpan{local.tm_gmtoff * TimeSpan::TicksPerSecond}).ticks(),
                    DateTimeKind::Local);
}

RealClock::RealClock() : _origin(wallSeconds()) {}

double RealClock::monotonicSeconds() const { return wallSeconds() - _origin; }

DateTime RealClock::utcNow() const { return DateTime::fromSystemTime(std::chrono::system_clock::now()); }

VirtualClock::VirtualClock() : VirtualClock(DateTime::fromSystemTime(std::chrono::system_clock::now())) {}

VirtualClock::VirtualClock(DateTime startUtc) : _startUtc(startUtc) {}

}  // namespace platform
