// Retention cohorts by ISO install week, in the API, the CSV and the page, checked against
// the visits the tracker stored, counted here player by player.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/tracker/dashboard/dashboard_fixture.hpp"
#include "tracker/dashboard/dashboard_rows.hpp"
#include "tracker/dashboard/retention_weeks.hpp"

namespace tracker::test {
namespace {

constexpr std::int64_t kDay = 86'400'000;
// Days are counted from 1970-01-01 UTC; this one is 20447, and the division leaves no remainder.
constexpr std::int64_t kFixtureDay = 1'766'620'800'000 / kDay;  // 2025-12-25, a Thursday

struct Visit {
    int day;  // from 2025-12-25
    const char* device;
};

// One scenario: who visits on which day, the day the figures are looked at, and the range asked
// for. The visits must be in time order because the test only moves its clock forward.
struct Case {
    const char* name;
    std::vector<Visit> visits;  // in time order; a device's first visit is its install
    int today;
    const char* from;
    const char* to;
    std::vector<const char*> weeks;  // the ISO weeks the range touches
};

const Case kCases[] = {
    // 2025-W52 keeps only 12-26..12-28 (e, not a and b of 12-25); 2026-W01 only 12-29..12-30
    // (c, not d of 12-31).
    {"a week straddling the range's edges",
     {{0, "a"}, {0, "b"}, {1, "a"}, {2, "e"}, {3, "e"}, {4, "c"}, {5, "c"}, {6, "d"}, {7, "c"}, {11, "a"}},
     14,
     "2025-12-26",
     "2025-12-30",
     {"2025-W52", "2026-W01"}},
    // Today is Thursday 2026-01-01: day 1 has come for Monday's and Wednesday's installs,
    // day 3 only for Monday's, day 7 for none.
    {"a week with a day not yet come",
     {{4, "f"}, {5, "f"}, {6, "g"}, {6, "h"}, {7, "f"}, {7, "g"}},
     7,
     "2025-12-29",
     "2026-01-01",
     {"2026-W01"}},
    {"an empty week between two",
     {{0, "a"}, {1, "a"}, {12, "b"}, {13, "b"}},
     13,
     "2025-12-25",
     "2026-01-07",
     {"2025-W52", "2026-W01", "2026-W02"}},
};

// The week's Monday by the calendar, without the code under test.
std::int64_t calendarMonday(std::int64_t day) {
    // iso_encoding gives 1 for Monday to 7 for Sunday. Thursday 20447 gives 20447 - 3 = 20444,
    // which is 2025-12-22.
    const std::chrono::sys_days d{std::chrono::days{day}};
    return day - (std::chrono::weekday{d}.iso_encoding() - 1);
}

// What one install week should show. For each retention day, base counts the installs for which
// that day has come, and back counts those of them that visited on exactly that day. The share is
// back / base.
struct Expected {
    std::int64_t installs = 0;
    std::array<std::int64_t, dashboard::kRetentionDayCount> base{};
    std::array<std::int64_t, dashboard::kRetentionDayCount> back{};
};

class RetentionWeeks : public ::testing::TestWithParam<Backend> {};

// Replays each case's visits through handshakes on a fresh fixture, counts the cohorts here from
// the same visits, then compares the JSON rows and the CSV lines with that count.
TEST_P(RetentionWeeks, EachWeeksSharesCountOnlyItsDaysThatHaveCome) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        DashboardFixture f(GetParam());
        if (!f.available()) {
            if (testsupport::PostgresCluster::required()) FAIL() << "PostgreSQL is required in CI";
            GTEST_SKIP() << "no PostgreSQL here (CI=true makes this a failure)";
        }
        int now = 0;
        // The days are a sorted set, so the first one is the install day and two visits on one day
        // count once.
        std::map<std::string, std::set<std::int64_t>> daysOf;
        for (const Visit& v : c.visits) {
            f.advanceClock((v.day - now) * kDay);
            now = v.day;
            f.handshake(v.device);
            daysOf[v.device].insert(kFixtureDay + v.day);
        }
        f.advanceClock((c.today - now) * kDay);
        const std::int64_t today = kFixtureDay + c.today;

        // parseDay gives milliseconds, so both ends become day numbers here; the last day belongs
        // to the range.
        const std::int64_t first = *dashboard::parseDay(c.from) / kDay;
        const std::int64_t last = *dashboard::parseDay(c.to) / kDay;
        std::map<std::int64_t, Expected> expected;  // by Monday
        for (const auto& [device, days] : daysOf) {
            const std::int64_t install = *days.begin();
            // A device installed outside the range is left out even if it came back inside it,
            // such as a and b of 12-25 in the first case.
            if (install < first || install > last) continue;
            Expected& e = expected[calendarMonday(install)];
            ++e.installs;
            for (std::size_t i = 0; i < dashboard::kRetentionDayCount; ++i) {
                // A day still to come counts neither for nor against the share. In the second case
                // today is day 7: day 1 has come for f, g and h, and f and g returned, so 2 / 3;
                // day 3 has come only for f, who returned, so 1 / 1.
                if (install + dashboard::kRetentionDays[i] > today) continue;
                ++e.base[i];
                e.back[i] += static_cast<std::int64_t>(days.count(install + dashboard::kRetentionDays[i]));
            }
        }

        const std::string query = std::string("gameId=7&from=") + c.from + "&to=" + c.to + "&by=week";
        const auto res = f.client()->Get("/dashboard/api/retention?" + query, f.bearer());
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200) << res->body;
        const auto rows = nlohmann::json::parse(res->body);
        ASSERT_EQ(rows.size(), c.weeks.size()) << rows;
        const auto csv = f.client()->Get("/dashboard/api/retention.csv?" + query, f.bearer());
        ASSERT_TRUE(csv);
        for (std::size_t w = 0; w < c.weeks.size(); ++w) {
            const auto& row = rows[w];
            // Rows are expected for consecutive weeks from the one holding the first day, whether
            // or not anyone installed. The third case gives Mondays 20444, 20451 and 20458.
            const std::int64_t monday = calendarMonday(first) + 7 * static_cast<std::int64_t>(w);
            // A week without installs has no entry in the map and is expected with zeros.
            const Expected e = expected.count(monday) ? expected[monday] : Expected{};
            SCOPED_TRACE(c.weeks[w]);
            EXPECT_EQ(row.at("installWeek"), c.weeks[w]);
            EXPECT_EQ(row.at("weekStart"), dashboard::formatDay(monday * kDay));
            // A week's from and to are clipped to the range asked for. In the first case 2025-W52
            // runs from 12-22 to 12-28 but reports 12-26 to 12-28.
            const std::string from = dashboard::formatDay(std::max(monday, first) * kDay);
            const std::string to = dashboard::formatDay(std::min(monday + 6, last) * kDay);
            EXPECT_EQ(row.at("from"), from);
            EXPECT_EQ(row.at("to"), to);
            EXPECT_EQ(row.at("installs"), e.installs);
            for (std::size_t i = 0; i < dashboard::kRetentionDayCount; ++i) {
                const std::string name = "day" + std::to_string(dashboard::kRetentionDays[i]);
                EXPECT_EQ(row.at("measuredInstalls").at(name), e.base[i]) << name;
                // With nothing to measure the share must be null. This also holds for each day of
                // an empty week, and it keeps the division below from having a zero divisor.
                if (e.base[i] == 0) {
                    EXPECT_TRUE(row.at(name).is_null()) << name << " is not yet, never a measured zero";
                } else {
                    ASSERT_TRUE(row.at(name).is_number()) << name << row;
                    EXPECT_DOUBLE_EQ(row.at(name).get<double>(),
                                     static_cast<double>(e.back[i]) / static_cast<double>(e.base[i]))
                        << name;
                }
            }
            const std::string line = std::string(c.weeks[w]) + "," + dashboard::formatDay(monday * kDay) +
                                     "," + from + "," + to + "," + std::to_string(e.installs) + ",";
            // The leading line break ties the match to the start of a CSV row, and the comma after
            // the installs keeps 1 from matching 10.
            EXPECT_NE(csv->body.find("\r\n" + line), std::string::npos) << csv->body;
        }
    }
}

// One device installs on 12-25 and returns on 12-26, so its day 1 share is 1 of 1. The page is
// read first with its default grouping, by day, then by week.
TEST_P(RetentionWeeks, ThePageSwitchesToWeeksAndSaysHowTheyAreCounted) {
    DashboardFixture f(GetParam());
    if (!f.available()) {
        if (testsupport::PostgresCluster::required()) FAIL() << "PostgreSQL is required in CI";
        GTEST_SKIP() << "no PostgreSQL here (CI=true makes this a failure)";
    }
    f.handshake("a");
    f.advanceClock(kDay);
    f.handshake("a");
    const auto byDay = f.client()->Get("/dashboard?gameId=7", f.bearer());
    ASSERT_TRUE(byDay);
    EXPECT_NE(byDay->body.find("by=week"), std::string::npos) << "the switch to weeks";
    EXPECT_NE(byDay->body.find("<td class=\"text\">2025-12-25</td>"), std::string::npos);

    const auto byWeek = f.client()->Get("/dashboard?gameId=7&by=week", f.bearer());
    ASSERT_TRUE(byWeek);
    ASSERT_EQ(byWeek->status, 200);
    EXPECT_NE(byWeek->body.find("<td class=\"text\">2025-W52</td>"), std::string::npos) << byWeek->body;
    EXPECT_NE(byWeek->body.find("Monday to Sunday, UTC"), std::string::npos);
    EXPECT_NE(byWeek->body.find("<td title=\"of 1 installs\">100.0%</td>"), std::string::npos)
        << "day 1 of the one install";
    // The request named no dates, so the link must carry the range the page chose itself, here
    // from the install day to today.
    EXPECT_NE(
        byWeek->body.find("/dashboard/api/retention.csv?gameId=7&from=2025-12-25&to=2025-12-26&by=week"),
        std::string::npos)
        << "the exports follow the switch";
}

// Only the exact words pass: another case, a longer word that begins with week, and text after an
// encoded quote are all refused with status 400, alike by the JSON, the CSV and the page.
TEST_P(RetentionWeeks, AnUnknownGroupingIsAClearError) {
    DashboardFixture f(GetParam());
    if (!f.available()) {
        if (testsupport::PostgresCluster::required()) FAIL() << "PostgreSQL is required in CI";
        GTEST_SKIP() << "no PostgreSQL here (CI=true makes this a failure)";
    }
    f.handshake("a");
    for (const char* by : {"month", "WEEK", "week%27%20OR%201=1", "weeks"}) {
        for (const char* path : {"/dashboard/api/retention", "/dashboard/api/retention.csv", "/dashboard"}) {
            const auto res = f.client()->Get(std::string(path) + "?gameId=7&by=" + by, f.bearer());
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, 400) << path << " by=" << by;
            EXPECT_NE(res->body.find("by must be day or week"), std::string::npos) << res->body;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, RetentionWeeks, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) {
                             // The name becomes part of the test's name, where gtest allows only
                             // letters, digits and underscores.
                             return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

// Starts before 1970 because day numbers are negative there and C++ division and remainder round
// towards zero, which can put a day in the wrong week. Day -20 is a Friday, so its Monday is -24.
// A step of 13 shares no factor with 7, so the loop meets every weekday.
TEST(RetentionWeekOf, MondayIsTheCalendarsOnEitherSideOfTheEpoch) {
    for (std::int64_t day = -20; day < 30'000; day += 13) {
        EXPECT_EQ(dashboard::mondayOf(day), calendarMonday(day)) << day;
    }
}

}  // namespace
}  // namespace tracker::test
