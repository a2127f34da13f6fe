/*
 * Converts between tick counts, calendar fields and system_clock time points. fromCivil() clamps
 * its fields, turns the date into a day number and adds the time of day; year(), month() and day()
 * divide the ticks back into days and invert that step. Both directions count years from 1 March,
 * which puts the leap day last, so the month lengths before it follow one formula.
 */
#include "platform/time/date_time.hpp"

#include <algorithm>

namespace platform {
namespace {

// Days from 0001-01-01 (proleptic Gregorian), after Howard Hinnant's civil algorithms.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February belong to the previous March-based year: 0001-01-01 becomes year 0, day
    // 306, and the final 306 is subtracted to give day 0.
    y -= m <= 2;
    // Subtracting 399 first makes the truncating division round down for negative years.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t fromMarch0000 = era * 146097 + static_cast<std::int64_t>(doe);
    return fromMarch0000 - 306;  // 0000-03-01 -> 0001-01-01
}

struct Civil {
    int year;
    unsigned month;
    unsigned day;
};

Civil civilFromDays(std::int64_t days) {
    std::int64_t z = days + 306;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Removes the leap days before dividing by 365. The last term matters only on the final day of
    // a 400-year era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(y + (m <= 2)), m, d};
}

// month must be 1 to 12, since it indexes the table; 2000 is a leap year, 1900 is not.
unsigned daysInMonth(int year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

DateTime DateTime::fromCivil(int year, int month, int day, int hour, int minute, int second, int millisecond,
                             DateTimeKind kind) {
    year = std::clamp(year, 1, 9999);
    month = std::clamp(month, 1, 12);
    // Needs the clamped year and month: 30 February 2023 becomes the 28th.
    day = std::clamp(day, 1, static_cast<int>(daysInMonth(year, static_cast<unsigned>(month))));
    const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    const std::int64_t seconds =
        std::clamp(hour, 0, 23) * 3600LL + std::clamp(minute, 0, 59) * 60LL + std::clamp(second, 0, 59);
    return DateTime(days * TimeSpan::TicksPerDay + seconds * TimeSpan::TicksPerSecond +
                        std::clamp(millisecond, 0, 999) * TimeSpan::TicksPerMillisecond,
                    kind);
}

DateTime DateTime::fromSystemTime(std::chrono::system_clock::time_point t, DateTimeKind kind) {
    const auto ticks =
        std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(
            t.time_since_epoch())
            .count();
    // Instants outside years 1 to 9999 stick to the nearest end.
    return DateTime(std::clamp<std::int64_t>(ticks + UnixEpochTicks, 0, MaxTicks), kind);
}

std::chrono::system_clock::time_point DateTime::toSystemTime() const {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(Ticks(_ticks - UnixEpochTicks)));
}

int DateTime::year() const { return civilFromDays(_ticks / TimeSpan::TicksPerDay).year; }
int DateTime::month() const { return static_cast<int>(civilFromDays(_ticks / TimeSpan::TicksPerDay).month); }
int DateTime::day() const { return static_cast<int>(civilFromDays(_ticks / TimeSpan::TicksPerDay).day); }
// 0001-01-01 was a Monday.
int DateTime::dayOfWeek() const { return static_cast<int>((_ticks / TimeSpan::TicksPerDay + 1) % 7); }

}  // namespace platform
