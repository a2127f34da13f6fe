/*
 * Reads local wall-clock time and time since boot, from the device or from the engine. The system
 * version splits one instant into calendar fields and puts them back together as local
 * milliseconds, while the engine version converts a tick count to the same type. Both give the
 * device's boot reading, so simulated time never affects that value.
 */
#include "toolkit/misc/misc_clock.hpp"

#include <ctime>

#include "platform/engine/engine.hpp"

namespace toolkit {

MiscClock::LocalTime SystemMiscClock::localNow() const {
    using namespace std::chrono;
    const auto now = time_point_cast<milliseconds>(system_clock::now());
    const std::time_t seconds = system_clock::to_time_t(now);
    // localtime_r works in whole seconds, so the milliseconds are kept aside and added back at the
    // end. Both parts come from the single reading `now`, so they cannot disagree across a second
    // boundary.
    const auto fraction = now - time_point_cast<milliseconds>(system_clock::from_time_t(seconds));
    std::tm parts{};
    if (localtime_r(&seconds, &parts) == nullptr) {
        // No time zone to be had: UTC is the best local time left.
        return LocalTime{now.time_since_epoch()};
    }
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 1 become February 2024.
    const local_days day{year{parts.tm_year + 1900} / (parts.tm_mon + 1) / parts.tm_mday};
    return LocalTime{day} + hours{parts.tm_hour} + minutes{parts.tm_min} +
           std::chrono::seconds{parts.tm_sec} + fraction;
}

std::int64_t SystemMiscClock::millisecondsSinceBoot() const {
#if defined(__ANDROID__)
    timespec ts{};
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) {
        return 0;
    }
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
#else
    return 0;
#endif
}

MiscClock::LocalTime EngineMiscClock::localNow() const {
    const platform::DateTime local = platform::Engine::current().clock().localNow();
    const std::int64_t ticks = local.ticks() - platform::DateTime::UnixEpochTicks;
    // Floor division, so an instant before 1970 still rounds toward the past.
    std::int64_t ms = ticks / platform::TimeSpan::TicksPerMillisecond;
    // Integer division truncates toward zero: -1 tick gives 0 with a negative remainder, and the
    // step down makes it -1 ms.
    if (ticks % platform::TimeSpan::TicksPerMillisecond < 0) {
        --ms;
    }
    return LocalTime{std::chrono::milliseconds{ms}};
}

std::int64_t EngineMiscClock::millisecondsSinceBoot() const {
    return SystemMiscClock().millisecondsSinceBoot();
}

}  // namespace toolkit
