// A tracker's store in front of two PostgreSQL clusters: each game goes to the cluster its
// placement names and nowhere else, an unplaced game is unknown, and a write checks the
// game's home on its cluster so that a tracker behind on a move stores nothing there.
#include "tracker/store/placed_store.hpp"

#include "tests/support/postgres_cluster.hpp"
#include "tracker/store/game_move.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace tracker {
namespace {

using testsupport::PostgresCluster;

constexpr std::int32_t kGameOnA = 21;
constexpr std::int32_t kGameOnB = 22;
constexpr std::int32_t kUnplaced = 23;

// Two clusters for the whole program (initdb takes a while), fresh databases per test.
PostgresCluster* sharedCluster(int which) {
    static std::string error;
    static std::unique_ptr<PostgresCluster> clusters[2] = {PostgresCluster::start(&error),
                                                           PostgresCluster::start(&error)};
    return clusters[which].get();
}

// A handshake with the same device id in the same game gets the same player back, so a test can
// repeat one to reach a player made earlier.
InitializeFields device(std::string id) {
    InitializeFields f;
    f.deviceId = std::move(id);
    f.lang = "English";
    f.deviceModel = "Model";
    f.deviceOs = "OS";
    f.clientVersion = "1.12";
    f.refSource = "NotIntegrated";
    f.adjustId = "NotIntegrated";
    return f;
}

// A report with one progress step and a key. Equal arguments build an equal report, so a test
// makes a resend by recording it again and a fresh request by changing the key.
AcceptedRequest keyedProgress(std::int32_t game, std::int64_t player, std::string key) {
    AcceptedRequest r;
    r.endpoint = "/updatePlayerProgress";
    r.gameId = game;
    r.playerId = player;
    r.fieldsJson = "{}";
    r.receivedAt = 1000;
    r.progress.push_back({"L1", 1, 9, 1});
    r.idempotencyKey = std::move(key);
    r.answer = "{\"ServerReturnCode\":0}";
    return r;
}

// Gives each test a tracker database on both clusters and a placement database on a, with one game
// placed on each cluster and a store opened over them. Tests then change rows with SQL behind the
// store's back, so that what it read earlier and what the databases say can differ.
class PlacedStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        a = sharedCluster(0);
        b = sharedCluster(1);
        // A machine without PostgreSQL skips these tests, but where it is required the same lack
        // is a failure, so they can't drop out unnoticed.
        if (a == nullptr || b == nullptr) {
            if (PostgresCluster::required()) {
                FAIL() << "PostgreSQL is required in CI";
            }
            GTEST_SKIP() << "PostgreSQL 15 cannot start here";
        }
        // The process id keeps parallel runs apart and the counter keeps the tests of one run
        // apart: placed_4711_0, then placed_4711_1.
        static int next = 0;
        database = "placed_" + std::to_string(::getpid()) + "_" + std::to_string(next++);
        std::string error;
        ASSERT_TRUE(a->createDatabase(database, &error)) << error;
        ASSERT_TRUE(a->createDatabase(database + "_placement", &error)) << error;
        ASSERT_TRUE(b->createDatabase(database, &error)) << error;
        placementUrl = a->url(database + "_placement");
        clusters = {{"a", a->url(database)}, {"b", b->url(database)}};
        // The games are placed before the store opens, because it goes by the placement it has
        // read and would need a refresh to learn of later changes.
        ASSERT_TRUE(placement::placeNewGame(placementUrl, "a", clusters[0].url, kGameOnA, &error)) << error;
        ASSERT_TRUE(placement::placeNewGame(placementUrl, "b", clusters[1].url, kGameOnB, &error)) << error;
        store = PlacedStore::open(placementUrl, clusters, {}, &error);
        ASSERT_NE(store, nullptr) << error;
    }

    // The first column of the first row of `sql` on a cluster's tracker database.
    long long count(PostgresCluster* on, const std::string& sql) {
        std::string error;
        const std::string value = on->query(database, sql, &error);
        EXPECT_EQ(error, "");
        return value.empty() ? -1 : std::stoll(value);
    }
    void placementSql(const std::string& sql) {
        std::string error;
        a->query(database + "_placement", sql, &error);
        ASSERT_EQ(error, "");
    }
    void homeSql(PostgresCluster* on, const std::string& sql) {
        std::string error;
        on->query(database, sql, &error);
        ASSERT_EQ(error, "");
    }

    PostgresCluster* a = nullptr;
    PostgresCluster* b = nullptr;
    std::string database;
    std::string placementUrl;
    std::vector<ClusterAddress> clusters;
    std::unique_ptr<PlacedStore> store;
};

TEST_F(PlacedStoreTest, EachGameIsStoredOnItsOwnClusterOnlyAndOncePerKey) {
    struct Case {
        std::int32_t game;
        PostgresCluster* home;
        PostgresCluster* other;
    };
    for (const Case& c : {Case{kGameOnA, a, b}, Case{kGameOnB, b, a}}) {
        SCOPED_TRACE("game " + std::to_string(c.game));
        const StoreOutcome player = store->initialize(c.game, device("d"), "{}", 1000);
        ASSERT_EQ(player.result, StoreResult::Stored);
        const AcceptedRequest report =
            keyedProgress(c.game, player.playerId, "key-" + std::to_string(c.game));
        EXPECT_EQ(store->record(report).result, StoreResult::Stored);
        EXPECT_EQ(store->record(report).result, StoreResult::Repeated);  // a resend
        const std::string game = std::to_string(c.game);
        EXPECT_EQ(count(c.home, "SELECT count(*) FROM players WHERE game_id = " + game), 1);
        // Two rows: the handshake and the report. The resend adds none.
        EXPECT_EQ(count(c.home, "SELECT count(*) FROM requests WHERE game_id = " + game), 2);
        EXPECT_EQ(count(c.home, "SELECT count(*) FROM idempotency_keys WHERE game_id = " + game), 1);
        EXPECT_EQ(count(c.other, "SELECT count(*) FROM players WHERE game_id = " + game), 0);
        EXPECT_EQ(count(c.other, "SELECT count(*) FROM requests WHERE game_id = " + game), 0);
    }
    // One report on each cluster; the handshakes belong to another endpoint and don't count here.
    EXPECT_EQ(store->requestCount("/updatePlayerProgress"), 2);  // both clusters added up
}

TEST_F(PlacedStoreTest, AGameWithoutPlacementIsUnknownAndStoresNothing) {
    EXPECT_EQ(store->initialize(kUnplaced, device("d"), "{}", 1000).result, StoreResult::UnknownGame);
    // No player exists in this game either, yet the answer is UnknownGame, not UnknownPlayer: the
    // missing placement decides.
    EXPECT_EQ(store->record(keyedProgress(kUnplaced, 1, "k")).result, StoreResult::UnknownGame);
    for (PostgresCluster* on : {a, b}) {
        EXPECT_EQ(count(on, "SELECT count(*) FROM requests"), 0);
    }
}

// The steps of a move as each cluster and the placement see them, against a tracker that
// read the placement before: whatever it believes, a write lands only where the game's
// home is active at the epoch it was placed with.
TEST_F(PlacedStoreTest, AWriteChecksTheGamesHomeInItsOwnTransaction) {
    const StoreOutcome player = store->initialize(kGameOnA, device("d"), "{}", 1000);
    ASSERT_EQ(player.result, StoreResult::Stored);
    // Steps build on each other: the SQL of one stays in force for the next. Within a step the
    // home changes first, then the placement, then the tracker reads it again if refresh is set,
    // and only then are the writes tried.
    struct Step {
        const char* what;
        std::string homeSql;       // on cluster a, the game's home
        std::string placementSql;  // then the placement
        bool refresh;              // the tracker reads the placement again
        StoreResult expected;
    };
    const std::string game = std::to_string(kGameOnA);
    // The third step raises the home to epoch 2; the last raises the placement to 2 as well and
    // has it read, so both agree again and the write goes through.
    const Step steps[] = {
        {"placement says moving", "", "UPDATE game_placement SET state = 'moving' WHERE game_id = " + game,
         true, StoreResult::Failed},
        {"home made inactive, tracker still believes active",
         "UPDATE game_home SET active = false WHERE game_id = " + game,
         "UPDATE game_placement SET state = 'active' WHERE game_id = " + game, false, StoreResult::Failed},
        {"home active at a newer epoch than the tracker's",
         "UPDATE game_home SET active = true, epoch = 2 WHERE game_id = " + game, "", false,
         StoreResult::Failed},
        {"the tracker reads the newer epoch", "",
         "UPDATE game_placement SET epoch = 2 WHERE game_id = " + game, true, StoreResult::Stored},
    };
    int key = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (!step.homeSql.empty()) {
            homeSql(a, step.homeSql);
        }
        if (!step.placementSql.empty()) {
            placementSql(step.placementSql);
        }
        if (step.refresh) {
            ASSERT_TRUE(store->refresh());
        }
        const long long before = count(a, "SELECT count(*) FROM requests");
        // A fresh key for each step, move-1 to move-4, so that no write is answered as a repeat of
        // an earlier one.
        const std::string k = "move-" + std::to_string(++key);
        EXPECT_EQ(store->record(keyedProgress(kGameOnA, player.playerId, k)).result, step.expected);
        EXPECT_EQ(store->initialize(kGameOnA, device("d"), "{}", 1000).result,
                  step.expected == StoreResult::Stored ? StoreResult::Stored : StoreResult::Failed);
        // The report and the handshake each add a request row when stored, hence 2; a refused pair
        // must leave the count as it was.
        const long long added = step.expected == StoreResult::Stored ? 2 : 0;
        EXPECT_EQ(count(a, "SELECT count(*) FROM requests"), before + added);
        // A refused write may not keep its key either, or a later resend would be answered as a
        // repeat though nothing was stored.
        EXPECT_EQ(count(a, "SELECT count(*) FROM idempotency_keys WHERE idempotency_key = '" + k + "'"),
                  step.expected == StoreResult::Stored ? 1 : 0);
    }
    EXPECT_EQ(count(b, "SELECT count(*) FROM requests"), 0);
}

TEST_F(PlacedStoreTest, APlacementDatabaseWhereNoGameWasPlacedServesEveryGameAsUnknown) {
    std::string error;
    ASSERT_TRUE(a->createDatabase(database + "_unplaced", &error)) << error;
    // The clusters are the fixture's own, where this game does have a home, so UnknownGame comes
    // from the placement alone.
    auto empty = PlacedStore::open(a->url(database + "_unplaced"), clusters, {}, &error);
    ASSERT_NE(empty, nullptr) << error;
    EXPECT_EQ(empty->initialize(kGameOnA, device("d"), "{}", 1000).result, StoreResult::UnknownGame);
    EXPECT_TRUE(empty->refresh());
    // Reading makes nothing in the placement database: placing a game does.
    EXPECT_EQ(
        a->query(database + "_unplaced", "SELECT count(*) FROM pg_tables WHERE tablename = 'game_placement'"),
        "0");
}

TEST_F(PlacedStoreTest, PlacingAGameTwiceIsRefused) {
    std::string error;
    EXPECT_FALSE(placement::placeNewGame(placementUrl, "b", clusters[1].url, kGameOnA, &error));
    EXPECT_NE(error.find("placed on cluster a already"), std::string::npos) << error;
    EXPECT_EQ(store->placementOf(kGameOnA)->cluster, "a");
}

TEST_F(PlacedStoreTest, APlacementUnreadableLaterKeepsTheOneReadBefore) {
    // The view takes over the table's name, and its division by zero is evaluated on reading, not
    // on creation. The name can thus still be found, but reading it fails.
    placementSql("ALTER TABLE game_placement RENAME TO game_placement_gone");
    placementSql("CREATE VIEW game_placement AS SELECT 1/0 AS game_id");  // every read fails
    EXPECT_FALSE(store->refresh());
    EXPECT_NE(store->lastFailure().find("placement"), std::string::npos);
    // Game B still goes to cluster b by the placement read at opening; the failed refresh did not
    // wipe it.
    const StoreOutcome player = store->initialize(kGameOnB, device("d"), "{}", 1000);
    EXPECT_EQ(player.result, StoreResult::Stored);
    EXPECT_EQ(count(b, "SELECT count(*) FROM players"), 1);
}

// Cluster b hands out ids from a range of its own, so rows moved in from a keep theirs.
void ownIdRange(PostgresCluster* on, const std::string& database) {
    for (const char* table : {"players", "requests", "progress", "sessions"}) {
        std::string error;
        on->query(database,
                  std::string("ALTER TABLE ") + table + " ALTER COLUMN id RESTART WITH 1000000000000",
                  &error);
        ASSERT_EQ(error, "") << table;
    }
}

TEST_F(PlacedStoreTest, AMovedGameKeepsItsPlayersAndKeysAndAStaleWriteStoresNothing) {
    ownIdRange(b, database);
    const StoreOutcome player = store->initialize(kGameOnA, device("d"), "{}", 1000);
    ASSERT_EQ(player.result, StoreResult::Stored);
    const AcceptedRequest before = keyedProgress(kGameOnA, player.playerId, "before-the-move");
    ASSERT_EQ(store->record(before).result, StoreResult::Stored);
    std::string error;
    ASSERT_TRUE(placement::moveGame(placementUrl, clusters, kGameOnA, "b", &error)) << error;

    // This store has not read the placement since: its write to the old cluster fails.
    EXPECT_EQ(store->record(keyedProgress(kGameOnA, player.playerId, "stale")).result, StoreResult::Failed);
    ASSERT_TRUE(store->refresh());
    EXPECT_EQ(store->placementOf(kGameOnA)->cluster, "b");
    EXPECT_EQ(store->placementOf(kGameOnA)->epoch, 2);
    EXPECT_EQ(store->record(before).result, StoreResult::Repeated);  // its key moved with it
    // The same key as in the failed try: that try stored no key, so this one counts as new, not as
    // repeated.
    EXPECT_EQ(store->record(keyedProgress(kGameOnA, player.playerId, "stale")).result, StoreResult::Stored);
    // The device is recognised on b as the moved player; this handshake also adds a request row
    // there.
    EXPECT_EQ(store->initialize(kGameOnA, device("d"), "{}", 2000).playerId, player.playerId);

    const std::string game = std::to_string(kGameOnA);
    for (const char* table : {"players", "requests", "idempotency_keys", "step_names"}) {
        SCOPED_TRACE(table);
        const std::string sql = std::string("SELECT count(*) FROM ") + table + " WHERE game_id = " + game;
        EXPECT_EQ(count(a, sql), 0);
        EXPECT_GT(count(b, sql), 0);
    }
    EXPECT_EQ(count(b, "SELECT count(*) FROM idempotency_keys WHERE game_id = " + game), 2);
    EXPECT_EQ(count(b, "SELECT count(*) FROM requests WHERE game_id = " + game),
              4);  // 2 handshakes, 2 reports
    // Progress rows are tied to a game through request_id, so the join finds the copied one only
    // if it still points at its request: one copied + one new = 2.
    EXPECT_EQ(count(b,
                    "SELECT count(*) FROM progress JOIN requests ON requests.id = request_id "
                    "WHERE game_id = " +
                        game),
              2);
    // The copied rows kept their ids; the new ones come from b's own range.
    EXPECT_EQ(count(b, "SELECT count(*) FROM requests WHERE id < 1000000000000 AND game_id = " + game), 2);
    EXPECT_EQ(count(b, "SELECT count(*) FROM players WHERE id = " + std::to_string(player.playerId)), 1);
}

TEST_F(PlacedStoreTest, AMoveThatCannotCopyLeavesTheGameWhereItWas) {
    // Both clusters hand out ids from 1: game A's first player collides with game B's.
    ASSERT_EQ(store->initialize(kGameOnB, device("b"), "{}", 1000).result, StoreResult::Stored);
    const StoreOutcome player = store->initialize(kGameOnA, device("d"), "{}", 1000);
    ASSERT_EQ(player.result, StoreResult::Stored);
    std::string error;
    EXPECT_FALSE(placement::moveGame(placementUrl, clusters, kGameOnA, "b", &error));
    EXPECT_NE(error.find("players"), std::string::npos) << error;
    ASSERT_TRUE(store->refresh());
    EXPECT_EQ(store->placementOf(kGameOnA)->cluster, "a");
    // The state matters as much as the cluster: with the placement left at moving, writes would go
    // on failing, as in the first step of the home test above.
    EXPECT_EQ(store->placementOf(kGameOnA)->state, placement::State::Active);
    EXPECT_EQ(store->record(keyedProgress(kGameOnA, player.playerId, "after")).result, StoreResult::Stored);
    // Nothing of the attempt may remain on b, neither copied requests nor a home for the game.
    EXPECT_EQ(count(b, "SELECT count(*) FROM requests WHERE game_id = " + std::to_string(kGameOnA)), 0);
    EXPECT_EQ(count(b, "SELECT count(*) FROM game_home WHERE game_id = " + std::to_string(kGameOnA)), 0);
}

}  // namespace
}  // namespace tracker
