#pragma once

#include "tracker/store/store.hpp"

#include <cstdint>
#include <ostream>
#include <string>

namespace tracker {

// Prints what the store holds: players, then per game its progress per step name, sessions
// and requests per endpoint. Plain text for people; tests read the Store queries instead.
void writeReport(const Store& store, std::ostream& out);

// "2024-05-01 12:34:56.789Z" for a time in ms since the epoch.
std::string formatUtc(std::int64_t msSinceEpoch);

}  // namespace tracker
