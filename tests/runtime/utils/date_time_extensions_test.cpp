/*
 * Checks the conversion of Unix timestamps to dates: a 32-bit argument counts seconds and a 64-bit
 * one milliseconds. Zero and negative values, and milliseconds past the last day of the year 9999,
 * give the minimum date, which stands for no date.
 */
#include "runtime/utils/date_time_extensions.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using NuvixUtils::DateTimeExtensions;
using platform::DateTime;

TEST(DateTimeExtensions, SecondsSinceTheEpochOrNoDate) {
    // The largest 32-bit value, 2147483647, is still a valid date in 2038.
    const struct {
        std::int32_t seconds;
        DateTime expected;
    } cases[] = {
        {1, DateTime::fromCivil(1970, 1, 1, 0, 0, 1)},
        {1'500'000'000, DateTime::fromCivil(2017, 7, 14, 2, 40, 0)},
        {std::numeric_limits<std::int32_t>::max(), DateTime::fromCivil(2038, 1, 19, 3, 14, 7)},
        {0, DateTime::minValue()},
        {-5, DateTime::minValue()},
        {std::numeric_limits<std::int32_t>::min(), DateTime::minValue()},
    };
    for (const auto& c : cases) {
        const DateTime got = DateTimeExtensions::FromUnixTimestamp(c.seconds);
        EXPECT_EQ(got.ticks(), c.expected.ticks()) << c.seconds;
        // The kind is UTC for the no-date results as well.
        EXPECT_EQ(got.kind(), platform::DateTimeKind::Utc);
    }
}

TEST(DateTimeExtensions, MillisecondsSinceTheEpochOrNoDate) {
    constexpr std::int64_t kLastMillisecond = 253'402'300'799'999;  // 9999-12-31 23:59:59.999
    const struct {
        std::int64_t milliseconds;
        DateTime expected;
    } cases[] = {
        {1500, DateTime::fromCivil(1970, 1, 1, 0, 0, 1, 500)},
        {1, DateTime::fromCivil(1970, 1, 1, 0, 0, 0, 1)},
        {1'500'000'000'123, DateTime::fromCivil(2017, 7, 14, 2, 40, 0, 123)},
        {kLastMillisecond, DateTime::fromCivil(9999, 12, 31, 23, 59, 59, 999)},
        {0, DateTime::minValue()},
        {-1500, DateTime::minValue()},
        // Beyond the calendar: "no date" instead of an overflowed one.
        {kLastMillisecond + 1, DateTime::minValue()},
        {std::numeric_limits<std::int64_t>::max(), DateTime::minValue()},
    };
    for (const auto& c : cases) {
        // The type of the field picks the overload: the value 1500 as a 64-bit number means 1.5
        // seconds, while a 32-bit one would be taken as seconds.
        EXPECT_EQ(DateTimeExtensions::FromUnixTimestamp(c.milliseconds).ticks(), c.expected.ticks())
            << c.milliseconds;
    }
}
