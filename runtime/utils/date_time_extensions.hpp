#pragma once
// Unix timestamps to UTC date-times. A timestamp of 0 or less gives
// DateTime::minValue(), which stands for "no date", not the Unix epoch.

#include <cstdint>

#include "platform/time/date_time.hpp"

namespace NuvixUtils {

class DateTimeExtensions {
public:
    // Seconds since 1970-01-01 00:00:00 UTC.
    static platform::DateTime FromUnixTimestamp(std::int32_t timestamp);
    // Milliseconds since 1970-01-01 00:00:00 UTC; past the last representable
    // date (year 9999) it also gives minValue().
    static platform::DateTime FromUnixTimestamp(std::int64_t timestamp);
};

}  // namespace NuvixUtils
