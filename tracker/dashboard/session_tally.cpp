/*
 * Turns a map from session length to number of sessions into chart buckets and summary figures,
 * working from the counts without a look at single sessions.
 */
#include "tracker/dashboard/session_tally.hpp"

#include <algorithm>
#include <array>
#include <iterator>

#include "tracker/dashboard/step_tally.hpp"

namespace tracker::dashboard {

namespace {

// The bucket of a length: under 1, 5, 15, 30 and 60 minutes, and longer.
std::size_t bucketOf(std::int64_t seconds) {
    constexpr std::array<std::int64_t, 5> kUpperBounds{60, 300, 900, 1800, 3600};
    // upper_bound passes over a bound equal to the length, so 59 gives 0, 60 gives 1 and 3600
    // gives 5.
    return static_cast<std::size_t>(std::upper_bound(kUpperBounds.begin(), kUpperBounds.end(), seconds) -
                                    kUpperBounds.begin());
}

// bucketOf returns 0 to 5, one index per label.
static_assert(std::size(kSessionBuckets) == 6);

}  // namespace

std::vector<Bucket> sessionBuckets(const SessionLengthCounts& lengths) {
    std::vector<Bucket> out;
    for (const char* label : kSessionBuckets) out.push_back({label, 0});
    for (const auto& [seconds, n] : lengths) out[bucketOf(seconds)].count += n;
    return out;
}

SessionStats sessionStatsOf(const SessionLengthCounts& lengths) {
    SessionStats stats;
    for (const auto& [_, n] : lengths) stats.sessions += n;
    stats.medianSeconds = percentile(lengths, 0.5);
    stats.p90Seconds = percentile(lengths, 0.9);
    return stats;
}

}  // namespace tracker::dashboard
