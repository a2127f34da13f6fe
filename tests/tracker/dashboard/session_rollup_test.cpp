// The session rollup behind the session sections and the overview's sessions: exact before
// and after the fold, for sessions reported either side of midnight, on a database whose
// other rollups were folded before this one existed, after a restart with rows unfolded,
// and while a PostgreSQL writer commits a session report below newer ids.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include "tests/tracker/dashboard/dashboard_fixture.hpp"
#include "tests/tracker/dashboard/raw_db.hpp"
#include "tracker/dashboard/dashboard_rows.hpp"
#include "tracker/dashboard/postgres_dashboard_store.hpp"
#include "tracker/dashboard/sqlite_dashboard_store.hpp"

namespace tracker::test {
namespace {

using namespace std::chrono_literals;
using dashboard::kDayMs;

// "buckets | sessions playerDays median p90 | sessions playSeconds" of one range.
std::string figuresOf(const dashboard::DashboardStore& store, dashboard::TimeRange range) {
    std::string out;
    for (const auto& b : store.sessionLengths(kGameId, range)) out += std::to_string(b.count) + " ";
    const auto stats = store.sessionStats(kGameId, range);
    out += "| " + std::to_string(stats.sessions) + " " + std::to_string(stats.playerDays) + " " +
           std::to_string(stats.medianSeconds) + " " + std::to_string(stats.p90Seconds);
    const auto overview = store.overview(kGameId, range);
    return out + " | " + std::to_string(overview.sessions) + " " + std::to_string(overview.playSeconds);
}

// The same figures with plain SQL on the stored sessions and their requests.
std::string rawFiguresOf(RawDb& db, dashboard::TimeRange range) {
    const std::string from = "FROM sessions s JOIN requests r ON r.id = s.request_id WHERE r.game_id = " +
                             std::to_string(kGameId) +
                             " AND r.received_at >= " + std::to_string(range.fromMs) +
                             " AND r.received_at < " + std::to_string(range.toMs);
    std::string out;
    const char* bounds[] = {"s.duration < 60",
                            "s.duration >= 60 AND s.duration < 300",
                            "s.duration >= 300 AND s.duration < 900",
                            "s.duration >= 900 AND s.duration < 1800",
                            "s.duration >= 1800 AND s.duration < 3600",
                            "s.duration >= 3600"};
    for (const char* bound : bounds) out += db.exec("SELECT COUNT(*) " + from + " AND " + bound) + " ";
    const std::int64_t n = db.integer("SELECT COUNT(*) " + from);
    // The smallest length with at least the fraction of the sessions at or below it.
    const auto rank = [&](double fraction) {
        if (n == 0) return std::string("0");
        const auto at = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(fraction * n)), 1) - 1;
        return db.exec("SELECT s.duration " + from + " ORDER BY s.duration LIMIT 1 OFFSET " +
                       std::to_string(at));
    };
    out += "| " + std::to_string(n) + " " +
           db.exec("SELECT COUNT(*) FROM (SELECT DISTINCT s.player_id, r.received_at / " +
                   std::to_string(kDayMs) + " " + from + ") pairs") +
           " " + rank(0.5) + " " + rank(0.9);
    const std::string reports = from + " AND r.endpoint = '/updateSession'";
    return out + " | " + db.exec("SELECT COUNT(*) " + reports) + " " +
           db.exec("SELECT COALESCE(SUM(s.duration), 0) " + reports);
}

// Stores a report from `endpoint` at `at` with a session of `seconds`.
void addSession(RawDb& db, std::int64_t player, std::int64_t at, std::int64_t seconds,
                const char* endpoint = "/updateSession") {
    const std::string request =
        db.exec("INSERT INTO requests (endpoint, game_id, player_id, received_at, fields) VALUES ('" +
                std::string(endpoint) + "', " + std::to_string(kGameId) + ", " + std::to_string(player) +
                ", " + std::to_string(at) + ", '{}') RETURNING id");
    db.exec("INSERT INTO sessions (request_id, player_id, duration, received_at) VALUES (" + request + ", " +
            std::to_string(player) + ", " + std::to_string(seconds) + ", " + std::to_string(at) + ")");
}

bool catchUp(dashboard::DashboardStore& store) {
    if (auto* postgres = dynamic_cast<dashboard::PostgresDashboardStore*>(&store))
        return postgres->rollup().catchUp(10s);
    return dynamic_cast<dashboard::SqliteDashboardStore&>(store).catchUp(10s);
}

class SessionRollup : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::Postgres && DashboardFixture::cluster() == nullptr) {
            if (testsupport::PostgresCluster::required()) FAIL() << "PostgreSQL is required in CI";
            GTEST_SKIP() << "no PostgreSQL here (CI=true makes this a failure)";
        }
        f = std::make_unique<DashboardFixture>(GetParam());
        ASSERT_TRUE(f->available());
        if (GetParam() == Backend::Postgres) {
            db = std::make_unique<Connection>(f->location().databaseUrl);
        } else {
            db = std::make_unique<SqliteDb>(f->location());
        }
        for (const char* device : {"a", "b", "c"}) players.push_back(f->handshake(device));
        day = db->integer("SELECT MIN(first_seen) FROM players") / kDayMs * kDayMs;
    }

    // Sessions of every bucket on three days, some a millisecond either side of midnight,
    // one from a report other than "/updateSession"; `round` shifts the lengths.
    void addRound(int round) {
        const std::int64_t lengths[] = {5, 59, 60, 299, 300, 899, 900, 1799, 1800, 3599, 3600, 7200};
        int i = 0;
        for (const std::int64_t seconds : lengths) {
            const std::int64_t player = players[static_cast<std::size_t>(i % 3)];
            const std::int64_t at = day + (i % 3) * kDayMs + (i % 2 == 0 ? kDayMs - 1 : 0) + 1000 * round;
            addSession(*db, player, at, seconds + round);
            ++i;
        }
        addSession(*db, players[0], day + kDayMs + 7, 42 + round, "/initialize");
    }

    // The figures of each day and of all three equal the raw counts.
    void expectExact(const std::string& when) {
        for (const auto& [from, to] : {std::pair{0, 1}, {1, 2}, {2, 3}, {0, 3}, {1, 4}}) {
            const dashboard::TimeRange range{day + from * kDayMs, day + to * kDayMs};
            EXPECT_EQ(figuresOf(f->dashboardStore(), range), rawFiguresOf(*db, range))
                << when << ", days " << from << "-" << to;
        }
    }

    std::unique_ptr<DashboardFixture> f;
    std::unique_ptr<RawDb> db;
    std::vector<std::int64_t> players;
    std::int64_t day = 0;
};

TEST_P(SessionRollup, FiguresEqualTheRawCountBeforeAndAfterTheFold) {
    addRound(0);
    expectExact("right after the writes");
    ASSERT_TRUE(catchUp(f->dashboardStore()));
    expectExact("from the rollup");
    addRound(1);
    expectExact("new sessions over folded days");
    ASSERT_TRUE(catchUp(f->dashboardStore()));
    expectExact("all folded");
}

// A database whose activity was folded before the session rollup existed folds its sessions
// from the first one; a dashboard opened again over rows it has not folded counts them.
TEST_P(SessionRollup, ADatabaseFoldedBeforeTheSessionRollupAndARestartStayExact) {
    addRound(0);
    ASSERT_TRUE(catchUp(f->dashboardStore()));
    const bool postgres = GetParam() == Backend::Postgres;
    db->exec(
        std::string("DROP TABLE dashboard_session_lengths; DROP TABLE dashboard_session_days; DROP TABLE ") +
        (postgres ? "dashboard_session_horizon" : "dashboard_session_state"));
    addRound(1);
    std::string error;
    auto reopened = dashboard::openDashboardStore(f->location(), &error);
    ASSERT_NE(reopened, nullptr) << error;
    const dashboard::TimeRange all{day, day + 3 * kDayMs};
    EXPECT_EQ(figuresOf(*reopened, all), rawFiguresOf(*db, all)) << "nothing of the sessions folded yet";
    ASSERT_TRUE(catchUp(*reopened));
    EXPECT_EQ(figuresOf(*reopened, all), rawFiguresOf(*db, all)) << "folded from the first session";
    addRound(2);
    reopened.reset();
    reopened = dashboard::openDashboardStore(f->location(), &error);
    ASSERT_NE(reopened, nullptr) << error;
    EXPECT_EQ(figuresOf(*reopened, all), rawFiguresOf(*db, all)) << "after a restart, with rows unfolded";
    ASSERT_TRUE(catchUp(*reopened));
    EXPECT_EQ(figuresOf(*reopened, all), rawFiguresOf(*db, all)) << "caught up after the restart";
}

INSTANTIATE_TEST_SUITE_P(DashboardStores, SessionRollup,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), [](const auto& info) {
                             return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

// A writer holds a session report with a smaller request id open while newer ones commit
// and the fold runs; whether it commits or rolls back, the figures equal the raw count at
// every look and the late session is folded once it committed, and only then.
class LateSession : public ::testing::TestWithParam<bool> {};

TEST_P(LateSession, ASessionCommittedBelowANewerIdCountsExactly) {
    if (DashboardFixture::cluster() == nullptr) {
        if (testsupport::PostgresCluster::required()) FAIL() << "PostgreSQL is required in CI";
        GTEST_SKIP() << "no PostgreSQL here (CI=true makes this a failure)";
    }
    const bool commits = GetParam();
    DashboardFixture f(Backend::Postgres);
    ASSERT_TRUE(f.available());
    auto& store = dynamic_cast<dashboard::PostgresDashboardStore&>(f.dashboardStore());
    const std::int64_t a = f.handshake("a");
    const std::int64_t late = f.handshake("late");
    ASSERT_TRUE(store.rollup().catchUp(10s));
    Connection writer(f.location().databaseUrl), observer(f.location().databaseUrl);
    const std::int64_t day = observer.integer("SELECT MIN(first_seen) FROM players") / kDayMs * kDayMs;
    const dashboard::TimeRange range{day, day + 2 * kDayMs};

    writer.exec("BEGIN");
    addSession(writer, late, day + kDayMs + 5, 777);
    const std::int64_t lateId = writer.integer("SELECT MAX(id) FROM requests");
    for (const std::int64_t seconds : {30, 90, 4000})
        addSession(observer, a, day + kDayMs + seconds, seconds);
    ASSERT_GT(observer.integer("SELECT MAX(id) FROM requests"), lateId);
    for (int pass = 0; pass < 3; ++pass) ASSERT_TRUE(store.rollup().foldOnce().ok);
    EXPECT_EQ(figuresOf(store, range), rawFiguresOf(observer, range)) << "while the late report is open";
    EXPECT_LT(observer.integer("SELECT folded_id FROM dashboard_session_horizon"), lateId)
        << "nothing at or above a report that may still commit is folded";

    writer.exec(commits ? "COMMIT" : "ROLLBACK");
    EXPECT_EQ(figuresOf(store, range), rawFiguresOf(observer, range)) << "before the fold caught up";
    ASSERT_TRUE(store.rollup().catchUp(10s));
    EXPECT_EQ(figuresOf(store, range), rawFiguresOf(observer, range)) << "from the rollup";
    EXPECT_EQ(observer.integer(
                  "SELECT COALESCE(SUM(reports), 0) FROM dashboard_session_lengths WHERE duration = 777"),
              commits ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(DashboardRollup, LateSession, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Commits" : "RollsBack"; });

}  // namespace
}  // namespace tracker::test
