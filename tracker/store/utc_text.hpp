#pragma once
// Times the store keeps (ms since the epoch) written as UTC text for people.

#include <cstdint>
#include <string>

namespace tracker {

// The time in a strftime format, e.g. "%Y-%m-%d"; the milliseconds are dropped.
std::string utcText(std::int64_t msSinceEpoch, const char* format);

}  // namespace tracker
