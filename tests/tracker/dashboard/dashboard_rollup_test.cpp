// The funnel's rollups: exact while PostgreSQL writers commit out of id order, and built
// for the rows of a database that predates them once its schema is upgraded.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tracker/dashboard/dashboard_fixture.hpp"
#include "tests/tracker/dashboard/raw_db.hpp"
#include "tracker/dashboard/postgres_dashboard_store.hpp"
#include "tracker/dashboard/sqlite_dashboard_store.hpp"
#include "tracker/store/schema.hpp"

namespace tracker::test {
namespace {

using namespace std::chrono_literals;

// "L001 3/2/1 20s 31s, ..." : a funnel in one line, so a failure shows all of it.
std::string summary(const std::vector<dashboard::FunnelStep>& steps) {
    std::string out;
    for (const auto& s : steps) {
        if (!out.empty()) out += ", ";
        // The expected strings in the tests depend on this order: players, completions, replays,
        // then the median and the 90th percentile in seconds.
        out += s.stepName + " " + std::to_string(s.players) + "/" + std::to_string(s.completions) + "/" +
               std::to_string(s.replays) + " " + std::to_string(s.medianSeconds) + "s " +
               std::to_string(s.p90Seconds) + "s";
    }
    return out;
}

bool postgresMissing() {
    if (DashboardFixture::cluster() != nullptr) return false;
    // ADD_FAILURE, unlike FAIL, does not return, so it can be used in a function with a result.
    // The caller still skips afterwards, but a test with a recorded failure counts as failed.
    if (testsupport::PostgresCluster::required()) ADD_FAILURE() << "PostgreSQL is required in CI";
    return true;
}

struct LateRow {
    // Becomes the end of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    bool drawsIdBeforeInserting;  // nextval first, the row later: no transaction id at first
    // False rolls the row back, which leaves its id as a gap for good, since a sequence does not
    // take back a drawn number.
    bool commits;
};

class LateCommit : public ::testing::TestWithParam<LateRow> {};

// A writer holds a progress row with a smaller id open while a larger id commits and the
// fold runs; whether it commits or rolls back, every look counts each row exactly once.
TEST_P(LateCommit, ARowCommittedBelowANewerIdIsCountedOnce) {
    if (postgresMissing()) GTEST_SKIP() << "no PostgreSQL here (CI=true makes this a failure)";
    const LateRow& c = GetParam();
    DashboardFixture f(Backend::Postgres);
    ASSERT_TRUE(f.available());
    // The cast gives access to the rollup, so that the test decides when to fold. It throws if the
    // store is of another kind.
    auto& store = dynamic_cast<dashboard::PostgresDashboardStore&>(f.dashboardStore());
    auto& rollup = store.rollup();
    // The late player only shakes hands here. Its one progress row is written by hand further
    // down.
    const std::int64_t a = f.handshake("a"), b = f.handshake("b"), late = f.handshake("late");
    f.sendProgress(a, R"([{"stepName":"L001","stepCount":1,"stepDuration":20,"status":1}])");
    // Folds the first row now, so that only the ids drawn after it are in question.
    ASSERT_TRUE(rollup.catchUp(10s));

    // Two connections are needed: the writer keeps a transaction open, and the observer, outside
    // it, sees only what has been committed.
    Connection writer(f.location().databaseUrl), observer(f.location().databaseUrl);
    const auto folded = [&] { return observer.integer("SELECT folded_id FROM dashboard_rollup_horizon"); };
    // The late player's row under the id `id` (an SQL expression); its id.
    const auto insertAs = [&](const std::string& id) {
        // MIN(id) lends the row the id of an existing request, and being an aggregate it makes the
        // SELECT yield exactly one row, so a nextval passed in is drawn once.
        return writer.integer(
            "INSERT INTO progress (id, request_id, player_id, step_name, step_count, step_duration, status, "
            "received_at) SELECT " +
            id + ", MIN(id), " + std::to_string(late) + ", 'L001', 1, 40, 1, 0 FROM requests RETURNING id");
    };
    writer.exec("BEGIN");
    std::int64_t lateId = 0;
    if (c.drawsIdBeforeInserting) {
        // Only the number is taken here. There is no row yet that could show the fold that this id
        // is still to come.
        lateId = writer.integer("SELECT nextval(pg_get_serial_sequence('progress', 'id'))");
    } else {
        lateId = insertAs("nextval(pg_get_serial_sequence('progress', 'id'))");
    }
    // Goes through the server's own connection and commits at once, with an id above the one the
    // writer holds.
    f.sendProgress(b, R"([{"stepName":"L001","stepCount":1,"stepDuration":30,"status":1}])");
    const std::int64_t newest = observer.integer("SELECT MAX(id) FROM progress");
    // The test proves nothing unless the committed id really is the larger one.
    ASSERT_GT(newest, lateId);
    // Several passes give the fold repeated chances to move past the open id. The horizon check
    // below shows that it did not.
    for (int pass = 0; pass < 3; ++pass) ASSERT_TRUE(rollup.foldOnce().ok);
    if (c.drawsIdBeforeInserting) {
        // Now the row arrives under the number drawn earlier, after passes that ran without it.
        insertAs(std::to_string(lateId));
        for (int pass = 0; pass < 3; ++pass) ASSERT_TRUE(rollup.foldOnce().ok);
    }
    // The writer's row is uncommitted, so only the durations 20 and 30 count: 2 players, 2
    // completions, median 20 and 90th percentile 30.
    EXPECT_EQ(summary(store.funnel(kGameId, std::nullopt)), "L001 2/2/0 20s 30s");
    EXPECT_LT(folded(), lateId) << "nothing at or above a row that may still commit is folded";

    writer.exec(c.commits ? "COMMIT" : "ROLLBACK");
    // A commit adds the duration 40, so 20, 30 and 40 give 3/3/0 with median 30 and 90th
    // percentile 40. A rollback leaves the earlier figures.
    const std::string expected = c.commits ? "L001 3/3/0 30s 40s" : "L001 2/2/0 20s 30s";
    // The test calls no fold between the end of the transaction and this read, so the late row has
    // to be right without waiting for one.
    EXPECT_EQ(summary(store.funnel(kGameId, std::nullopt)), expected) << "before the fold caught up";
    ASSERT_TRUE(rollup.catchUp(10s));
    // Holds after a rollback too: an id that will never appear must not keep the horizon back.
    EXPECT_GE(folded(), newest);
    EXPECT_EQ(summary(store.funnel(kGameId, std::nullopt)), expected) << "from the rollups";
    // A second dashboard (another tracker process) folds and reads the same.
    std::string error;
    // Nothing is folded through this store before it is read, so its answer rests on what the
    // database holds and not on the memory of the first one.
    auto other = dashboard::openDashboardStore(f.location(), &error);
    ASSERT_TRUE(other) << error;
    EXPECT_EQ(summary(other->funnel(kGameId, std::nullopt)), expected);
}

INSTANTIATE_TEST_SUITE_P(DashboardRollup, LateCommit,
                         ::testing::Values(LateRow{"InsertsThenCommits", false, true},
                                           LateRow{"DrawsItsIdFirstThenCommits", true, true},
                                           LateRow{"InsertsThenRollsBack", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs `sql` on a database of either kind; false (with the reason in the test) on failure.
struct OldDatabase {
    // Virtual because the test deletes either kind through a pointer to this base.
    virtual ~OldDatabase() = default;
    virtual bool run(const std::string& sql) = 0;
    virtual std::string version() = 0;
    virtual StoreLocation location() const = 0;
};

struct OldSqlite final : OldDatabase {
    OldSqlite() {
        // SQLite creates a missing file but not a missing directory. The file name is the store's
        // own, so that Store::open on location() finds this database.
        std::filesystem::create_directories(dir.path() / "data");
        sqlite3_open((dir.path() / "data" / Store::kFileName).c_str(), &db);
    }
    // Runs before the members are destroyed, so the handle is closed before the temporary
    // directory goes.
    ~OldSqlite() override { sqlite3_close(db); }
    bool run(const std::string& sql) override {
        char* message = nullptr;
        const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
        if (!ok) ADD_FAILURE() << sql << ": " << (message ? message : "");
        // The message was allocated by SQLite and must be freed by it. After a success it is still
        // null, which sqlite3_free accepts.
        sqlite3_free(message);
        return ok;
    }
    std::string version() override {
        std::string v;
        // max() returns one row even for an empty table, with a null value that the callback turns
        // into an empty string.
        sqlite3_exec(
            db, "SELECT max(version) FROM schema_version",
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) = values[0] ? values[0] : "";
                // Any other value would make sqlite3_exec stop with an error.
                return 0;
            },
            &v, nullptr);
        return v;
    }
    StoreLocation location() const override { return StoreLocation(dir.path() / "data"); }
    testsupport::TempDir dir;
    sqlite3* db = nullptr;
};

struct OldPostgres final : OldDatabase {
    // Needs a running cluster, so the test checks for one before constructing this.
    OldPostgres() : name("upgrade_" + std::to_string(::getpid()) + "_" + std::to_string(next++)) {
        std::string error;
        if (!DashboardFixture::cluster()->createDatabase(name, &error)) ADD_FAILURE() << error;
    }
    bool run(const std::string& sql) override {
        std::string error;
        // The result is dropped; success is judged by the error text staying empty.
        DashboardFixture::cluster()->query(name, sql, &error);
        if (!error.empty()) ADD_FAILURE() << sql << ": " << error;
        return error.empty();
    }
    std::string version() override {
        return DashboardFixture::cluster()->query(name, "SELECT max(version) FROM schema_version");
    }
    StoreLocation location() const override {
        return StoreLocation::postgres(DashboardFixture::cluster()->url(name));
    }
    // Shared by all instances, so that each gets a database name of its own within the process.
    static inline int next = 0;
    std::string name;
};

class SchemaUpgrade : public ::testing::TestWithParam<Backend> {};

// A database the tracker left at schema 3, with players, progress and a settings change:
// opening it migrates to the current schema, keeps every row, and the funnel counts the
// old rows exactly (through the rollups once folded).
TEST_P(SchemaUpgrade, AVersionThreeDatabaseKeepsItsRowsAndItsFunnel) {
    const bool postgres = GetParam() == Backend::Postgres;
    // Must come before OldPostgres is built, because its constructor uses the cluster without
    // testing for null.
    if (postgres && postgresMissing()) GTEST_SKIP() << "no PostgreSQL here (CI=true makes this a failure)";
    std::unique_ptr<OldDatabase> db;
    if (postgres) {
        db = std::make_unique<OldPostgres>();
    } else {
        db = std::make_unique<OldSqlite>();
    }
    const auto dialect = postgres ? schema::Dialect::Postgres : schema::Dialect::Sqlite;
    ASSERT_TRUE(db->run(schema::versionTable(dialect)));
    // Stops at 3 on purpose: running the schema's own first three steps gives the old tables
    // without copying their SQL here.
    for (int version = 1; version <= 3; ++version) {
        for (const char* sql : schema::migration(dialect, version)) ASSERT_TRUE(db->run(sql));
    }
    // The order matters. The later rows refer to players 1 and 2 and to request 1, the ids that a
    // new database hands out first. The version row is written by hand because the steps above ran
    // outside Store::open, and it tells the store where to resume.
    const char* const rows[] = {
        "INSERT INTO schema_version VALUES (3)",
        "INSERT INTO players (game_id, device_id, first_seen, last_seen, platform, environment, user_age, "
        "lang, device_model, device_os, client_version, ref_source, adjust_id) VALUES "
        "(7, 'old-a', 1, 1, 0, 3, 3, 'English', 'Pixel', 'Android', '1.0', '', ''), "
        "(7, 'old-b', 1, 1, 0, 3, 3, 'English', 'Pixel', 'Android', '1.0', '', '')",
        "INSERT INTO requests (endpoint, game_id, player_id, received_at, fields) "
        "VALUES ('/updatePlayerProgress', 7, 1, 1, '{}')",
        "INSERT INTO progress (request_id, player_id, step_name, step_count, step_duration, status, "
        "received_at) VALUES (1, 1, 'GameStart', 1, 0, 1, 1), (1, 1, 'L001', 1, 20, 1, 1), "
        "(1, 2, 'GameStart', 1, 0, 1, 1), (1, 2, 'L001', 1, 9, 0, 1), (1, 2, 'L001', 2, 70, 1, 1)",
        "INSERT INTO dashboard_settings (game_id, changed_at, body) VALUES (7, 1, '{}')",
    };
    for (const char* sql : rows) ASSERT_TRUE(db->run(sql));

    std::string error;
    auto store = Store::open(db->location(), Store::Mode::ReadWrite, &error);
    ASSERT_TRUE(store) << error;
    // Read through the old handle, so it shows what the migration left in the database.
    EXPECT_EQ(db->version(), std::to_string(schema::kVersion));
    EXPECT_EQ(store->players().size(), 2u);
    // Two GameStart rows and three L001 rows were inserted above.
    EXPECT_EQ(store->progressSteps().size(), 5u);
    auto dashboard = dashboard::openDashboardStore(db->location(), &error);
    ASSERT_TRUE(dashboard) << error;
    EXPECT_EQ(dashboard->settingsHistory(7).size(), 1u);
    // Each of the two players has one GameStart row, hence 2/2/0. The three L001 rows come from
    // the same two players, hence 2/3/1.
    const std::string expected = "GameStart 2/2/0 0s 0s, L001 2/3/1 35s 35s";
    // Read before the test folds anything, then again after the catch-up, and both reads must give
    // the same string.
    EXPECT_EQ(summary(dashboard->funnel(7)), expected);
    // Catching up is reached through the concrete types: PostgreSQL has it on its rollup object,
    // SQLite on the store itself.
    if (postgres) {
        ASSERT_TRUE(dynamic_cast<dashboard::PostgresDashboardStore&>(*dashboard).rollup().catchUp(10s));
    } else {
        ASSERT_TRUE(dynamic_cast<dashboard::SqliteDashboardStore&>(*dashboard).catchUp(10s));
    }
    EXPECT_EQ(summary(dashboard->funnel(7)), expected) << "from the rollups";
}

INSTANTIATE_TEST_SUITE_P(DashboardStores, SchemaUpgrade,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), [](const auto& info) {
                             // Names the runs by store, so a failure shows which backend it came
                             // from.
                             return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

}  // namespace
}  // namespace tracker::test
