#pragma once
// Session figures from sessions counted per exact length in seconds: the length chart's
// buckets, the count, and the median and 90th percentile, exact as from the rows.

#include <cstdint>
#include <map>
#include <vector>

#include "tracker/dashboard/dashboard_store.hpp"

namespace tracker::dashboard {

// Sessions per length in seconds.
using SessionLengthCounts = std::map<std::int64_t, std::int64_t>;

// One bucket per kSessionBuckets label, in order.
std::vector<Bucket> sessionBuckets(const SessionLengthCounts& lengths);
// The sessions, median and 90th percentile; playerDays is left 0.
SessionStats sessionStatsOf(const SessionLengthCounts& lengths);

}  // namespace tracker::dashboard
