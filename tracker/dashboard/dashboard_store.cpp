#include "tracker/dashboard/dashboard_store.hpp"

#include "tracker/dashboard/dashboard_rows.hpp"

namespace tracker::dashboard {

std::vector<FunnelStep> DashboardStore::funnelIn(std::int32_t gameId, const FunnelFilter& filter,
                                                 std::int64_t nowMs) const {
    const auto first = firstSeen(gameId);
    const bool everyRow = (!first || filter.range.fromMs <= *first) && filter.range.toMs > nowMs;
    if (everyRow && filter.clientVersion.empty() && !filter.platform) return funnel(gameId, filter.group);
    return funnelOf(gameId, filter);
}

std::vector<ActiveDay> daysOf(TimeRange range) {
    std::vector<ActiveDay> days;
    for (std::int64_t day = range.fromMs / kDayMs; day * kDayMs < range.toMs; ++day) {
        days.push_back({formatDay(day * kDayMs), 0, 0, 0});
    }
    return days;
}

}  // namespace tracker::dashboard
