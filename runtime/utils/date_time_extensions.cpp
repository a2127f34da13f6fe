/*
 * Turns Unix timestamps into dates by adding them to the epoch, after sending values without a
 * usable date to minValue().
 */
#include "runtime/utils/date_time_extensions.hpp"

namespace NuvixUtils {

using platform::DateTime;
using platform::TimeSpan;

// The argument's type picks the unit: 1000 as a 32-bit value is 00:16:40 after the epoch, as a
// 64-bit value only one second after it.
DateTime DateTimeExtensions::FromUnixTimestamp(std::int32_t timestamp) {
    if (timestamp <= 0) return DateTime::minValue();
    return DateTime::unixEpoch() + TimeSpan{static_cast<std::int64_t>(timestamp) * TimeSpan::TicksPerSecond};
}

DateTime DateTimeExtensions::FromUnixTimestamp(std::int64_t timestamp) {
    if (timestamp <= 0) return DateTime::minValue();
    // Checked before multiplying: a garbage value must not overflow into some date.
    constexpr std::int64_t kMaxMilliseconds =
        (DateTime::MaxTicks - DateTime::UnixEpochTicks) / TimeSpan::TicksPerMillisecond;
    if (timestamp > kMaxMilliseconds) return DateTime::minValue();
    return DateTime::unixEpoch() + TimeSpan::fromMilliseconds(timestamp);
}

}  // namespace NuvixUtils
