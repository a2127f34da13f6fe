#pragma once
// Every log line starts with its time: ISO-8601 in UTC, to the millisecond.

#include <cstdint>
#include <string>
#include <string_view>

namespace tracker {

// "2027-01-03T23:04:05.123Z" for `msSinceEpoch`.
std::string isoUtcTime(std::int64_t msSinceEpoch);
// `line` after the time now and a space.
std::string timedLine(std::string_view line);
// Writes timedLine(line) to stderr, the service log, as one write.
void logToStderr(std::string_view line);

}  // namespace tracker
