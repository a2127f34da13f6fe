/*
 * Groups daily retention cohorts into weeks that start on Monday. retentionWeeks first lays out an
 * unbroken run of weeks over the range, then drops each daily row into its week by position. A
 * week's rate is worked out on demand from the rows it holds, so partly measured weeks still give
 * a figure.
 */
#include "tracker/dashboard/retention_weeks.hpp"

#include <algorithm>

#include "tracker/dashboard/dashboard_rows.hpp"
#include "tracker/dashboard/pages.hpp"
#include "tracker/store/utc_text.hpp"

namespace tracker::dashboard {

std::int64_t RetentionWeek::installs() const {
    std::int64_t sum = 0;
    for (const RetentionRow& d : days) sum += d.installs;
    return sum;
}

std::int64_t RetentionWeek::measuredInstalls(std::size_t i, std::int64_t today) const {
    std::int64_t sum = 0;
    for (const RetentionRow& d : days) {
        if (d.rate(i, today)) sum += d.installs;
    }
    return sum;
}

std::optional<double> RetentionWeek::rate(std::size_t i, std::int64_t today) const {
    std::int64_t back = 0, base = 0;
    for (const RetentionRow& d : days) {
        // A day with no rate yet is left out of both sums; counting its installs alone would pull
        // the week's rate down.
        if (!d.rate(i, today)) continue;
        back += d.back[i];
        base += d.installs;
    }
    if (base <= 0) return std::nullopt;
    return static_cast<double>(back) / static_cast<double>(base);
}

std::int64_t mondayOf(std::int64_t day) {
    // The second modulo keeps days before 1970 right: day 0 gives 3 and Monday -3, day -4 gives 6
    // and Monday -10.
    const std::int64_t sinceMonday = ((day + 3) % 7 + 7) % 7;
    return day - sinceMonday;
}

std::vector<RetentionWeek> retentionWeeks(const std::vector<RetentionRow>& days, TimeRange range) {
    std::vector<RetentionWeek> weeks;
    if (range.toMs <= range.fromMs) return weeks;
    const std::int64_t first = range.fromMs / kDayMs;
    // toMs is exclusive, so a range ending at midnight doesn't touch the next day.
    const std::int64_t last = (range.toMs - 1) / kDayMs;
    for (std::int64_t monday = mondayOf(first); monday <= last; monday += 7) {
        RetentionWeek w;
        w.monday = monday;
        w.installWeek = utcText(monday * kDayMs, "%G-W%V");
        w.weekStart = formatDay(monday * kDayMs);
        w.firstDay = formatDay(std::max(monday, first) * kDayMs);
        w.lastDay = formatDay(std::min(monday + 6, last) * kDayMs);
        weeks.push_back(std::move(w));
    }
    for (const RetentionRow& d : days) {
        const std::int64_t monday = mondayOf(d.day);
        if (weeks.empty() || monday < weeks.front().monday || monday > weeks.back().monday) continue;
        // Weeks are consecutive, so the distance in days divided by 7 is the index.
        weeks[static_cast<std::size_t>((monday - weeks.front().monday) / 7)].days.push_back(d);
    }
    return weeks;
}

std::vector<RetentionWeek> DashboardStore::retentionByWeek(std::int32_t gameId, TimeRange range) const {
    return retentionWeeks(retention(gameId, range), range);
}

}  // namespace tracker::dashboard
