// A database with more rows than the rollups hold by far (the first start after an upgrade):
// a look takes the rows up to kLookTailIds above what was folded, the overview page says how
// far its figures reach (an API answer in its X-Figures-Complete header), and once the fold
// caught up every figure takes every row again.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "tests/tracker/dashboard/dashboard_fixture.hpp"
#include "tests/tracker/dashboard/raw_db.hpp"
#include "tracker/dashboard/dashboard_rows.hpp"
#include "tracker/dashboard/pages.hpp"
#include "tracker/dashboard/postgres_dashboard_store.hpp"
#include "tracker/dashboard/sqlite_dashboard_store.hpp"

namespace tracker::test {
namespace {

using namespace std::chrono_literals;

// "step players completions | ..." in play order.
std::string funnelOf(const dashboard::DashboardStore& store) {
    std::string out;
    for (const auto& s : store.funnel(kGameId)) {
        out += s.stepName + " " + std::to_string(s.players) + " " + std::to_string(s.completions) + " | ";
    }
    return out;
}

// The same with plain SQL over the progress rows up to `upToId`.
std::string rawFunnelOf(RawDb& db, bool postgres, std::int64_t upToId) {
    return db.exec(
        std::string(postgres ? "SELECT string_agg(line, '')" : "SELECT group_concat(line, '')") +
        " FROM (SELECT step_name || ' ' || COUNT(DISTINCT player_id) "
        "|| ' ' || SUM(CASE WHEN status = 1 THEN step_count ELSE 0 END) || ' | ' AS line FROM progress g "
        "JOIN players p ON p.id = g.player_id WHERE p.game_id = " +
        std::to_string(kGameId) + " AND g.id <= " + std::to_string(upToId) +
        " GROUP BY step_name ORDER BY MIN(g.id)) steps");
}

bool catchUp(dashboard::DashboardStore& store) {
    if (auto* postgres = dynamic_cast<dashboard::PostgresDashboardStore*>(&store))
        return postgres->rollup().catchUp(30s);
    return dynamic_cast<dashboard::SqliteDashboardStore&>(store).catchUp(30s);
}

bool saysItIsCatchingUp(DashboardFixture& f) {
    dashboard::PageContext context;
    context.gameId = kGameId;
    context.range = {1'766'620'800'000, 1'766'620'800'000 + dashboard::kDayMs};  // the fixture's first day
    context.fromText = "2025-12-25";
    context.toText = "2025-12-25";
    context.nowMs = context.range.toMs - 1;
    return dashboard::overviewPage(context, f.dashboardStore(), std::nullopt).find("id=\"catching-up\"") !=
           std::string::npos;
}

// What an API answer says of its figures' reach.
std::string figuresComplete(DashboardFixture& f) {
    const auto res = f.client()->Get("/dashboard/api/funnel?gameId=" + std::to_string(kGameId), f.bearer());
    return res && res->status == 200 ? res->get_header_value("X-Figures-Complete") : "no answer";
}

class LookTail : public EachStore {};

TEST_P(LookTail, ALookTakesTheRowsUpToItsReachAndSaysSoUntilTheFoldCaughtUp) {
    const bool postgres = this->postgres();
    DashboardFixture f(GetParam());
    ASSERT_TRUE(f.available());
    const std::unique_ptr<RawDb> db = rawDb(f.location());
    const std::unique_ptr<RawDb> blocker = rawDb(f.location());
    f.handshake("a");
    f.handshake("b");
    ASSERT_TRUE(catchUp(f.dashboardStore()));
    EXPECT_FALSE(saysItIsCatchingUp(f));

    // Half again as many rows as a look reaches, over two steps and two players.
    const std::int64_t rows = dashboard::kLookTailIds * 3 / 2;
    const std::string series =
        postgres ? "SELECT i FROM generate_series(1, " + std::to_string(rows) + ") i"
                 : "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                       std::to_string(rows) + ") SELECT i FROM n";
    db->exec(
        "INSERT INTO progress (request_id, player_id, step_name, step_count, step_duration, status, "
        "received_at) "
        "SELECT (SELECT MIN(id) FROM requests), (SELECT MIN(id) FROM players) + i % 2, CASE WHEN i % 3 = 0 "
        "THEN 'L002' ELSE 'L001' END, 1, 30, CASE WHEN i % 5 = 0 THEN 0 ELSE 1 END, 1000 + i FROM (" +
        series + ") s");
    // Every fold waits while the blocker holds what each fold pass takes first.
    blocker->exec(postgres ? "BEGIN; SELECT 1 FROM dashboard_rollup_horizon FOR UPDATE" : "BEGIN IMMEDIATE");
    const std::int64_t folded =
        db->integer(postgres ? "SELECT folded_id FROM dashboard_rollup_horizon"
                             : "SELECT last_progress_id FROM dashboard_rollup_state WHERE game_id = " +
                                   std::to_string(kGameId));
    const std::int64_t newest = db->integer("SELECT MAX(id) FROM progress");
    ASSERT_LT(folded + dashboard::kLookTailIds, newest);
    EXPECT_EQ(funnelOf(f.dashboardStore()), rawFunnelOf(*db, postgres, folded + dashboard::kLookTailIds))
        << "the rows up to the look's reach";
    EXPECT_NE(rawFunnelOf(*db, postgres, folded + dashboard::kLookTailIds),
              rawFunnelOf(*db, postgres, newest));
    const dashboard::FoldProgress behind = f.dashboardStore().foldProgress(kGameId);
    EXPECT_FALSE(behind.complete());
    EXPECT_TRUE(saysItIsCatchingUp(f));
    EXPECT_EQ(figuresComplete(f), "false");

    blocker->exec(postgres ? "COMMIT" : "ROLLBACK");
    ASSERT_TRUE(catchUp(f.dashboardStore()));
    EXPECT_EQ(funnelOf(f.dashboardStore()), rawFunnelOf(*db, postgres, newest)) << "every row once caught up";
    EXPECT_TRUE(f.dashboardStore().foldProgress(kGameId).complete());
    EXPECT_FALSE(saysItIsCatchingUp(f));
    EXPECT_EQ(figuresComplete(f), "true");
}

INSTANTIATE_TEST_SUITE_P(DashboardStores, LookTail, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) {
                             return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

}  // namespace
}  // namespace tracker::test
