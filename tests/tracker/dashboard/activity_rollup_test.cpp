// The daily-activity rollup behind active players and retention: exact while PostgreSQL
// writers commit requests out of id order, before and after the fold caught up.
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
using dashboard::kDayMs;

// "day active/monthly/new ..." then "cohort installs d1 d3 d7 d14 d30 ...": the figures in one line.
std::string figuresOf(const dashboard::DashboardStore& store, dashboard::TimeRange range) {
    std::string out;
    for (const auto& d : store.activePlayers(kGameId, range)) {
        out += d.day + " " + std::to_string(d.active) + "/" + std::to_string(d.monthlyActive) + "/" +
               std::to_string(d.newPlayers) + " ";
    }
    for (const auto& r : store.retention(kGameId, range)) {
        out += "| " + r.installDay + " " + std::to_string(r.installs);
        for (const std::int64_t back : r.back) out += " " + std::to_string(back);
    }
    return out;
}

// The same figures counted with plain SQL on the stored requests and players.
std::string rawFiguresOf(RawDb& db, dashboard::TimeRange range) {
    const std::string game = std::to_string(kGameId);
    const auto distinctPlayers = [&](std::int64_t from, std::int64_t to) {
        return std::to_string(db.integer(
            "SELECT COUNT(DISTINCT player_id) FROM requests WHERE game_id = " + game +
            " AND received_at >= " + std::to_string(from) + " AND received_at < " + std::to_string(to)));
    };
    const auto newPlayers = [&](std::int64_t from, std::int64_t to) {
        return db.integer("SELECT COUNT(*) FROM players WHERE game_id = " + game + " AND first_seen >= " +
                          std::to_string(from) + " AND first_seen < " + std::to_string(to));
    };
    std::string out;
    for (std::int64_t at = range.fromMs; at < range.toMs; at += kDayMs) {
        out += dashboard::formatDay(at) + " " + distinctPlayers(at, at + kDayMs) + "/" +
               distinctPlayers(at - 29 * kDayMs, at + kDayMs) + "/" +
               std::to_string(newPlayers(at, at + kDayMs)) + " ";
    }
    for (std::int64_t at = range.fromMs; at < range.toMs; at += kDayMs) {
        const std::int64_t installs = newPlayers(at, at + kDayMs);
        if (installs == 0) continue;
        out += "| " + dashboard::formatDay(at) + " " + std::to_string(installs);
        for (const int n : dashboard::kRetentionDays) {
            const std::int64_t on = at + n * kDayMs;
            out += " " + std::to_string(db.integer(
                             "SELECT COUNT(DISTINCT r.player_id) FROM requests r JOIN players p ON p.id = "
                             "r.player_id WHERE p.game_id = " +
                             game + " AND p.first_seen >= " + std::to_string(at) + " AND p.first_seen < " +
                             std::to_string(at + kDayMs) + " AND r.received_at >= " + std::to_string(on) +
                             " AND r.received_at < " + std::to_string(on + kDayMs)));
        }
    }
    return out;
}

struct LateRequest {
    const char* name;
    bool drawsIdBeforeInserting;  // nextval first, the row later: no transaction id at first
    bool commits;
};

class LateActivity : public ::testing::TestWithParam<LateRequest> {};

// A writer holds a report with a smaller request id open while newer reports commit and
// the fold runs; whether it commits or rolls back, active players and retention equal
// the raw count at every look.
TEST_P(LateActivity, AReportCommittedBelowANewerIdCountsExactly) {
    if (DashboardFixture::cluster() == nullptr) {
        if (testsupport::PostgresCluster::required()) FAIL() << "PostgreSQL is required in CI";
        GTEST_SKIP() << "no PostgreSQL here (CI=true makes this a failure)";
    }
    const LateRequest& c = GetParam();
    DashboardFixture f(Backend::Postgres);
    ASSERT_TRUE(f.available());
    auto& store = dynamic_cast<dashboard::PostgresDashboardStore&>(f.dashboardStore());
    auto& rollup = store.rollup();
    const std::int64_t a = f.handshake("a");
    f.handshake("b");
    const std::int64_t late = f.handshake("late");
    ASSERT_TRUE(rollup.catchUp(10s));

    Connection writer(f.location().databaseUrl), observer(f.location().databaseUrl);
    const std::int64_t installDay = observer.integer("SELECT MIN(first_seen) FROM players") / kDayMs * kDayMs;
    const dashboard::TimeRange range{installDay, installDay + 4 * kDayMs};
    const auto folded = [&] { return observer.integer("SELECT folded_id FROM dashboard_activity_horizon"); };
    // The late player's report a day after the install, under the id `id` (an SQL expression).
    const auto insertAs = [&](const std::string& id) {
        return writer.integer(
            "INSERT INTO requests (id, endpoint, game_id, player_id, received_at, fields) "
            "VALUES (" +
            id + ", '/updateSession', " + std::to_string(kGameId) + ", " + std::to_string(late) + ", " +
            std::to_string(installDay + kDayMs + 5) + ", '{}') RETURNING id");
    };
    writer.exec("BEGIN");
    const std::string nextId = "nextval(pg_get_serial_sequence('requests', 'id'))";
    const std::int64_t lateId =
        c.drawsIdBeforeInserting ? writer.integer("SELECT " + nextId) : insertAs(nextId);
    f.advanceClock(kDayMs);
    f.handshake("a");  // a is back on day 1, and again on day 3
    f.advanceClock(2 * kDayMs);
    f.send("/updateSession", a, {});
    const std::int64_t newest = observer.integer("SELECT MAX(id) FROM requests");
    ASSERT_GT(newest, lateId);
    for (int pass = 0; pass < 3; ++pass) ASSERT_TRUE(rollup.foldOnce().ok);
    if (c.drawsIdBeforeInserting) {
        insertAs(std::to_string(lateId));
        for (int pass = 0; pass < 3; ++pass) ASSERT_TRUE(rollup.foldOnce().ok);
    }
    EXPECT_EQ(figuresOf(store, range), rawFiguresOf(observer, range)) << "while the late report is open";
    EXPECT_LT(folded(), lateId) << "nothing at or above a report that may still commit is folded";

    writer.exec(c.commits ? "COMMIT" : "ROLLBACK");
    const std::string raw = rawFiguresOf(observer, range);
    EXPECT_EQ(figuresOf(store, range), raw) << "before the fold caught up";
    ASSERT_TRUE(rollup.catchUp(10s));
    EXPECT_GE(folded(), newest);
    EXPECT_EQ(figuresOf(store, range), raw) << "from the rollup";
    EXPECT_EQ(observer.integer("SELECT COUNT(*) FROM dashboard_active_days WHERE player_id = " +
                               std::to_string(late)),
              c.commits ? 2 : 1)
        << "the late report's day is folded once it committed, and only then";
}

INSTANTIATE_TEST_SUITE_P(DashboardRollup, LateActivity,
                         ::testing::Values(LateRequest{"InsertsThenCommits", false, true},
                                           LateRequest{"DrawsItsIdFirstThenCommits", true, true},
                                           LateRequest{"InsertsThenRollsBack", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

class ActivityRollup : public EachStore {};

// Reports over a month, some on days the rollup already holds for the player: the figures
// equal the raw count right after the writes, once the fold caught up, and with new
// reports on top of the folded ones.
TEST_P(ActivityRollup, FiguresEqualTheRawCountBeforeAndAfterTheFold) {
    const bool postgres = this->postgres();
    DashboardFixture f(GetParam());
    ASSERT_TRUE(f.available());
    std::unique_ptr<RawDb> db = rawDb(f.location());
    const auto catchUp = [&] {
        if (postgres)
            return dynamic_cast<dashboard::PostgresDashboardStore&>(f.dashboardStore()).rollup().catchUp(10s);
        return dynamic_cast<dashboard::SqliteDashboardStore&>(f.dashboardStore()).catchUp(10s);
    };
    std::vector<std::int64_t> players;
    for (int i = 0; i < 6; ++i) {
        players.push_back(f.handshake("device-" + std::to_string(i)));
        f.advanceClock(kDayMs / 2);
    }
    const std::int64_t installDay = db->integer("SELECT MIN(first_seen) FROM players") / kDayMs * kDayMs;
    const dashboard::TimeRange range{installDay, installDay + 35 * kDayMs};
    // Each round, player i reports on some of the days 1, 3, 7, 14 and 30 after the first
    // install day and i / 2 days later: the cohorts come back on different days.
    const auto reports = [&](int round) {
        for (std::size_t i = 0; i < players.size(); ++i) {
            for (const int n : dashboard::kRetentionDays) {
                if (((i + 1 + static_cast<std::size_t>(round)) * static_cast<std::size_t>(n)) % 3 == 0)
                    continue;
                const std::int64_t at =
                    installDay + (static_cast<std::int64_t>(i) / 2 + n) * kDayMs + 1000 * round;
                db->exec(
                    "INSERT INTO requests (endpoint, game_id, player_id, received_at, fields) VALUES "
                    "('/updateSession', " +
                    std::to_string(kGameId) + ", " + std::to_string(players[i]) + ", " + std::to_string(at) +
                    ", '{}')");
            }
        }
    };
    reports(0);
    EXPECT_EQ(figuresOf(f.dashboardStore(), range), rawFiguresOf(*db, range)) << "right after the writes";
    ASSERT_TRUE(catchUp());
    const std::string folded = rawFiguresOf(*db, range);
    EXPECT_EQ(figuresOf(f.dashboardStore(), range), folded) << "from the rollup";
    reports(1);
    const std::string more = rawFiguresOf(*db, range);
    EXPECT_NE(more, folded) << "the second round adds players on new days";
    EXPECT_EQ(figuresOf(f.dashboardStore(), range), more) << "new reports over folded days";
    ASSERT_TRUE(catchUp());
    EXPECT_EQ(figuresOf(f.dashboardStore(), range), more) << "all folded";
}

// A database whose activity was folded before the retention counts existed counts them from
// the folded days once when a dashboard opens on it, and goes on from there.
TEST_P(ActivityRollup, RetentionCountsStartFromDaysFoldedBeforeThem) {
    DashboardFixture f(GetParam());
    ASSERT_TRUE(f.available());
    std::unique_ptr<RawDb> db = rawDb(f.location());
    const auto catchUp = [](dashboard::DashboardStore& store) {
        if (auto* pg = dynamic_cast<dashboard::PostgresDashboardStore*>(&store))
            return pg->rollup().catchUp(10s);
        return dynamic_cast<dashboard::SqliteDashboardStore&>(store).catchUp(10s);
    };
    std::vector<std::int64_t> players;
    for (int i = 0; i < 4; ++i) {
        players.push_back(f.handshake("device-" + std::to_string(i)));
        f.advanceClock(kDayMs);
    }
    const std::int64_t installDay = db->integer("SELECT MIN(first_seen) FROM players") / kDayMs * kDayMs;
    const dashboard::TimeRange range{installDay, installDay + 35 * kDayMs};
    // Player i reports on the days 1, 3, 7, 14 and 30 after its install that i + n does not
    // split by three, and once more on day 2 of round 1.
    const auto reports = [&](int round) {
        for (std::size_t i = 0; i < players.size(); ++i) {
            for (const int n : dashboard::kRetentionDays) {
                if ((static_cast<int>(i) + n + round) % 3 == 0) continue;
                const std::int64_t at =
                    installDay + (static_cast<std::int64_t>(i) + n) * kDayMs + 1000 * (round + 1);
                db->exec(
                    "INSERT INTO requests (endpoint, game_id, player_id, received_at, fields) VALUES "
                    "('/updateSession', " +
                    std::to_string(kGameId) + ", " + std::to_string(players[i]) + ", " + std::to_string(at) +
                    ", '{}')");
            }
        }
    };
    reports(0);
    ASSERT_TRUE(catchUp(f.dashboardStore()));
    db->exec("DROP TABLE dashboard_retention_counts; DROP TABLE dashboard_retention_seeded");
    reports(1);
    std::string error;
    auto reopened = dashboard::openDashboardStore(f.location(), &error);
    ASSERT_NE(reopened, nullptr) << error;
    const std::string raw = rawFiguresOf(*db, range);
    EXPECT_EQ(figuresOf(*reopened, range), raw) << "counted from the folded days, new reports on top";
    ASSERT_TRUE(catchUp(*reopened));
    EXPECT_EQ(figuresOf(*reopened, range), raw) << "all folded";
    reopened.reset();
    reopened = dashboard::openDashboardStore(f.location(), &error);
    ASSERT_NE(reopened, nullptr) << error;
    EXPECT_EQ(figuresOf(*reopened, range), raw) << "opened again: the counts are not counted twice";
}

INSTANTIATE_TEST_SUITE_P(DashboardStores, ActivityRollup,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), [](const auto& info) {
                             return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

}  // namespace
}  // namespace tracker::test
