#pragma once
// Retention cohorts by ISO install week, folded in C++ from the daily cohorts a store
// computes, so both stores give the same weeks from the same days.

#include <cstdint>
#include <vector>

#include "tracker/dashboard/dashboard_store.hpp"

namespace tracker::dashboard {

// The Monday of `day` (both whole UTC days since the epoch; 1970-01-01 was a Thursday).
std::int64_t mondayOf(std::int64_t day);

// Every week `range` touches, in order, with the daily cohorts `days` (of that range) in
// their week; a week without installs is there with none.
std::vector<RetentionWeek> retentionWeeks(const std::vector<RetentionRow>& days, TimeRange range);

}  // namespace tracker::dashboard
