/*
 * Combines the store's queries where an answer needs a choice or a merge, and counts active
 * players in memory. For activity, daysOf makes the zeroed rows, then ActiveDayCounter collects
 * pairs through add and fills the rows by position in countInto, so `firstDay` must be the day of
 * the first row.
 */
#include "tracker/dashboard/dashboard_store.hpp"

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "tracker/dashboard/dashboard_rows.hpp"

namespace tracker::dashboard {

std::vector<FunnelStep> DashboardStore::funnelIn(std::int32_t gameId, const FunnelFilter& filter,
                                                 std::int64_t nowMs) const {
    const auto first = firstSeen(gameId);
    // `toMs` is exclusive, so it must lie past `nowMs` to take in a row received right now.
    // Without a first player, any start will do.
    const bool everyRow = (!first || filter.range.fromMs <= *first) && filter.range.toMs > nowMs;
    if (everyRow && filter.clientVersion.empty() && !filter.platform) return funnel(gameId, filter.group);
    return funnelOf(gameId, filter);
}

std::vector<PlayerSummary> DashboardStore::findPlayers(std::int32_t gameId, const std::string& text,
                                                       std::int64_t offset, int limit) const {
    std::vector<PlayerSummary> out;
    if (limit <= 0) return out;
    const std::optional<std::int64_t> id = exactPlayerId(text);
    std::int64_t named = 0;
    if (id) {
        if (std::optional<PlayerSummary> player = playerById(gameId, *id)) {
            named = 1;
            if (offset <= 0) out.push_back(std::move(*player));
        }
    }
    const int left = limit - static_cast<int>(out.size());
    if (left == 0) return out;
    // The named player holds position 0 of the whole list, so the others shift by one. With a
    // limit of 20, offset 0 gives that player and others 0 to 18; offset 20 then asks for others
    // from 19.
    std::vector<PlayerSummary> rest =
        playersContaining(gameId, text, id, std::max<std::int64_t>(offset - named, 0), left);
    std::move(rest.begin(), rest.end(), std::back_inserter(out));
    return out;
}

std::vector<ActiveDay> daysOf(TimeRange range) {
    std::vector<ActiveDay> days;
    // A partly covered first day counts whole, and an end at midnight adds no day: from day 1.5 to
    // day 3.0 gives days 1 and 2.
    for (std::int64_t day = range.fromMs / kDayMs; day * kDayMs < range.toMs; ++day) {
        days.push_back({formatDay(day * kDayMs), 0, 0, 0});
    }
    return days;
}

ActiveDay* dayIn(std::vector<ActiveDay>& days, std::int64_t firstDay, std::int64_t day) {
    const std::int64_t i = day - firstDay;
    return i >= 0 && i < static_cast<std::int64_t>(days.size()) ? &days[static_cast<std::size_t>(i)]
                                                                : nullptr;
}

void ActiveDayCounter::add(std::int64_t day, std::int64_t playerId) {
    if (!_pairs.empty() && day < _pairs.back().first) _sorted = false;
    _pairs.emplace_back(day, playerId);
}

void ActiveDayCounter::countInto(std::vector<ActiveDay>& days, std::int64_t firstDay) {
    if (!_sorted) std::sort(_pairs.begin(), _pairs.end());
    // A window of 30 days slides over the sorted pairs: each player's days in it.
    std::unordered_map<std::int64_t, int> inWindow;
    std::size_t enter = 0, leave = 0;
    for (std::size_t i = 0; i < days.size(); ++i) {
        const std::int64_t day = firstDay + static_cast<std::int64_t>(i);
        std::int64_t today = 0;
        // On the first row this also loads the earlier days' pairs, which enter the window without
        // counting as today.
        for (; enter < _pairs.size() && _pairs[enter].first <= day; ++enter) {
            ++inWindow[_pairs[enter].second];
            today += _pairs[enter].first == day;
        }
        // For day 100, pairs of day 70 leave and those of day 71 stay, which makes 30 days. Only
        // entered pairs can leave, so the find succeeds.
        for (; leave < enter && _pairs[leave].first <= day - 30; ++leave) {
            const auto it = inWindow.find(_pairs[leave].second);
            // Players at zero must go, since the map's size is the monthly figure.
            if (--it->second == 0) inWindow.erase(it);
        }
        days[i].active = today;
        days[i].monthlyActive = static_cast<std::int64_t>(inWindow.size());
    }
}

}  // namespace tracker::dashboard
