/*
 * Represents instants and durations as signed 64-bit tick counts, so arithmetic and comparison are
 * plain integer operations. A DateTime adds a kind label that adding or subtracting a TimeSpan
 * carries along, but no operator converts or compares it. Time-of-day fields come straight from
 * division and remainder, while date fields need the calendar code behind year(), month() and
 * day().
 */
#pragma once
// Calendar time with 100-nanosecond ticks counted from 0001-01-01 00:00:00,
// the resolution the client stores and compares. MinValue stands for "no date".

#include <chrono>
#include <cstdint>

namespace platform {

// A signed length of time; negative when a later DateTime is subtracted from an earlier one.
struct TimeSpan {
    static constexpr std::int64_t TicksPerMillisecond = 10'000;
    static constexpr std::int64_t TicksPerSecond = 10'000'000;
    static constexpr std::int64_t TicksPerDay = 86'400 * TicksPerSecond;

    std::int64_t ticks = 0;

    // Truncates toward zero to whole ticks: 1.5 gives 15,000,000, and anything under 100 ns is
    // lost.
    static constexpr TimeSpan fromSeconds(double s) {
        return {static_cast<std::int64_t>(s * static_cast<double>(TicksPerSecond))};
    }
    static constexpr TimeSpan fromMilliseconds(std::int64_t ms) { return {ms * TicksPerMillisecond}; }
    constexpr double totalSeconds() const { return static_cast<double>(ticks) / TicksPerSecond; }
    constexpr double totalDays() const { return static_cast<double>(ticks) / TicksPerDay; }
    constexpr auto operator<=>(const TimeSpan&) const = default;
};

enum class DateTimeKind { Unspecified, Utc, Local };

class DateTime {
public:
    constexpr DateTime() = default;
    constexpr explicit DateTime(std::int64_t ticks, DateTimeKind kind = DateTimeKind::Utc)
        : _ticks(ticks), _kind(kind) {}
    // Out-of-range fields are clamped into the valid calendar.
    static DateTime fromCivil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                              int millisecond = 0, DateTimeKind kind = DateTimeKind::Utc);
    static DateTime fromSystemTime(std::chrono::system_clock::time_point t,
                                   DateTimeKind kind = DateTimeKind::Utc);

    static constexpr DateTime minValue() { return DateTime(0); }
    static constexpr DateTime unixEpoch() { return DateTime(UnixEpochTicks); }

    constexpr std::int64_t ticks() const { return _ticks; }
    constexpr DateTimeKind kind() const { return _kind; }
    // Rounds toward zero, so times less than a millisecond before 1970 give 0; earlier ones are
    // negative.
    std::int64_t toUnixMilliseconds() const {
        return (_ticks - UnixEpochTicks) / TimeSpan::TicksPerMillisecond;
    }
    std::chrono::system_clock::time_point toSystemTime() const;

    int year() const;
    int month() const;
    int day() const;
    int dayOfWeek() const;  // 0 = Sunday
    // Whole hours since tick 0, modulo 24; this relies on ticks not being negative, as do the
    // fields below.
    int hour() const { return static_cast<int>(_ticks / (3600 * TimeSpan::TicksPerSecond) % 24); }
    int minute() const { return static_cast<int>(_ticks / (60 * TimeSpan::TicksPerSecond) % 60); }
    int second() const { return static_cast<int>(_ticks / TimeSpan::TicksPerSecond % 60); }
    int millisecond() const { return static_cast<int>(_ticks / TimeSpan::TicksPerMillisecond % 1000); }
    DateTime date() const { return DateTime(_ticks - _ticks % TimeSpan::TicksPerDay, _kind); }

    constexpr DateTime operator+(TimeSpan span) const { return DateTime(_ticks + span.ticks, _kind); }
    constexpr DateTime operator-(TimeSpan span) const { return DateTime(_ticks - span.ticks, _kind); }
    // Kinds are ignored, so local minus UTC for one instant yields the zone offset.
    constexpr TimeSpan operator-(DateTime other) const { return {_ticks - other._ticks}; }
    // Equal ticks mean equal values even if one is Utc and the other Local.
    constexpr bool operator==(const DateTime& o) const { return _ticks == o._ticks; }
    constexpr auto operator<=>(const DateTime& o) const { return _ticks <=> o._ticks; }

    // 1970-01-01, which is 719,162 days after tick 0.
    static constexpr std::int64_t UnixEpochTicks = 621'355'968'000'000'000LL;
    // Last tick of 9999-12-31: 3,652,059 days of ticks minus one.
    static constexpr std::int64_t MaxTicks = 3'155'378'975'999'999'999LL;

private:
    std::int64_t _ticks = 0;
    DateTimeKind _kind = DateTimeKind::Utc;
};

}  // namespace platform
