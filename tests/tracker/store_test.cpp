/*
 * Runs a real Store on a database in a temporary directory, so identity, persistence and sums are
 * checked through the same open, write and read calls a program would make. A test first opens the
 * store and sends a handshake, because record() refuses a request whose player and game do not
 * match a stored handshake. The id that initialize() hands back then goes into the requests, and
 * the read methods show what was kept. The directory belongs to the fixture and the stores to the
 * test bodies, so a test can close a store and open the same data again.
 */
#include "tracker/store.hpp"

#include "tests/tracker/test_support.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace tracker {
namespace {

// Handshakes built here differ in deviceId alone, so a new or repeated player id in a test follows
// from the game and the device. advertiserId keeps its default, which the advertiser test relies
// on.
InitializeFields device(std::string id) {
    InitializeFields f;
    f.deviceId = std::move(id);
    f.platform = 2;
    f.environment = 3;
    f.userAge = 1;
    f.lang = "English";
    f.deviceModel = "Model";
    f.deviceOs = "OS";
    f.clientVersion = "1.12";
    f.refSource = "NotIntegrated";
    f.adjustId = "NotIntegrated";
    return f;
}

class StoreTest : public ::testing::Test {
protected:
    std::unique_ptr<Store> openStore(Store::Mode mode = Store::Mode::ReadWrite) {
        std::string error;
        // The check below is an EXPECT because a fatal ASSERT needs a function returning void.
        // After a failed open the caller gets the null pointer.
        auto store = Store::open(_dir.path() / "data", mode, &error);
        EXPECT_NE(store, nullptr) << error;
        return store;
    }
    // Expects the handshake to be stored, so it suits writable stores; tests of refused handshakes
    // call Store::initialize themselves. `at` becomes the player's lastSeen, and also firstSeen
    // when the player is new.
    std::int64_t initialize(Store& store, std::int32_t game, const std::string& id, std::int64_t at = 1000) {
        const StoreOutcome outcome = store.initialize(game, device(id), "{}", at);
        EXPECT_EQ(outcome.result, StoreResult::Stored);
        return outcome.playerId;
    }

    test::TempDir _dir;
};

// One counter numbers the players of all games: game 1 takes 1 and 2, so device-a in game 2
// becomes 3. A known pair of game and device gets its old id back.
TEST_F(StoreTest, PlayerIdsAreStablePerGameAndDevice) {
    auto store = openStore();
    EXPECT_EQ(initialize(*store, 1, "device-a"), 1);
    EXPECT_EQ(initialize(*store, 1, "device-b"), 2);
    EXPECT_EQ(initialize(*store, 1, "device-a", 5000), 1);
    EXPECT_EQ(initialize(*store, 2, "device-a"), 3);  // another game, another player
    EXPECT_EQ(initialize(*store, 1, "device-b"), 2);

    const auto a = store->player(1);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->fields.deviceId, "device-a");
    // The repeat handshake at 5000 moves lastSeen but leaves firstSeen at the 1000 of the first
    // one.
    EXPECT_EQ(a->firstSeen, 1000);
    EXPECT_EQ(a->lastSeen, 5000);
    EXPECT_EQ(a->initializeCount, 2);
    EXPECT_EQ(store->players().size(), 3u);
    // Repeats count as requests too: five handshakes, three players.
    EXPECT_EQ(store->requestCount("/initialize"), 5);

    // Destroying the store before opening it again means the ids below must come from disk.
    // device-c gets 4, so the counter carries on after 3 instead of starting over.
    store.reset();
    auto reopened = openStore();
    EXPECT_EQ(initialize(*reopened, 1, "device-b"), 2);
    EXPECT_EQ(initialize(*reopened, 1, "device-c"), 4);
}

TEST_F(StoreTest, AnAdvertiserIdIsNotForgottenByALaterHandshakeWithoutOne) {
    auto store = openStore();
    InitializeFields with = device("d");
    with.advertiserId = "ad-1";
    ASSERT_EQ(store->initialize(1, with, "{}", 1).result, StoreResult::Stored);
    // This handshake carries no advertiserId. It must update the player without wiping the "ad-1"
    // stored by the first.
    ASSERT_EQ(store->initialize(1, device("d"), "{}", 2).result, StoreResult::Stored);
    EXPECT_EQ(store->player(1)->fields.advertiserId, "ad-1");
}

TEST_F(StoreTest, RequestsOfUnknownPlayersAreNotStored) {
    auto store = openStore();
    const std::int64_t player = initialize(*store, 1, "d");
    AcceptedRequest request;
    request.endpoint = "/updatePlayerProgress";
    request.gameId = 1;
    request.fieldsJson = "{}";
    // With a progress step in the request, a refusal that still wrote something would show up in
    // progressSteps().
    request.progress = {{"L001", 1, 10, 1}};

    // The store holds one player, so the next id up belongs to nobody.
    request.playerId = player + 1;
    EXPECT_EQ(store->record(request).result, StoreResult::UnknownPlayer);
    request.playerId = player;
    request.gameId = 2;  // the player exists, but in game 1
    EXPECT_EQ(store->record(request).result, StoreResult::UnknownPlayer);
    EXPECT_TRUE(store->progressSteps().empty());
    EXPECT_EQ(store->requestCount("/updatePlayerProgress"), 0);

    // The same request goes through once both ids match, which shows that the ids alone caused the
    // two refusals.
    request.gameId = 1;
    EXPECT_EQ(store->record(request).result, StoreResult::Stored);
    EXPECT_EQ(store->progressSteps().size(), 1u);
}

TEST_F(StoreTest, ProgressIsListedInArrivalOrderAndSummedPerStep) {
    auto store = openStore();
    const std::int64_t player = initialize(*store, 1, "d");
    // L001 and L002 each appear in two batches, so arrival order and per-step sums give different
    // lists: five records, but three steps.
    const std::vector<std::vector<ProgressRecord>> batches = {
        {{"GameStart", 1, 3, 1}, {"L001", 1, 40, 1}},
        {{"L002", 2, 75, 0}},
        {{"L001", 1, 20, 0}, {"L002", 1, 30, 1}},
    };
    std::vector<std::int64_t> requestIds;
    for (std::size_t i = 0; i < batches.size(); ++i) {
        AcceptedRequest r;
        r.endpoint = "/updatePlayerProgress";
        r.gameId = 1;
        r.playerId = player;
        r.fieldsJson = "{}";
        // Batches arrive at 100, 101 and 102, so a step's receivedAt tells which request brought
        // it.
        r.receivedAt = 100 + static_cast<std::int64_t>(i);
        r.progress = batches[i];
        const StoreOutcome outcome = store->record(r);
        ASSERT_EQ(outcome.result, StoreResult::Stored);
        requestIds.push_back(outcome.requestId);
    }
    const auto steps = store->progressSteps();
    ASSERT_EQ(steps.size(), 5u);
    const char* names[] = {"GameStart", "L001", "L002", "L001", "L002"};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].step.stepName, names[i]) << i;
        EXPECT_EQ(steps[i].playerId, player);
    }
    // Index 2 is the sole record of the second batch, after the two of the first, hence
    // requestIds[1]. Index 4 ends the third batch, hence 102.
    EXPECT_EQ(steps[2].step.stepCount, 2);
    EXPECT_EQ(steps[2].step.stepDuration, 75);
    EXPECT_EQ(steps[2].requestId, requestIds[1]);
    EXPECT_EQ(steps[4].receivedAt, 102);

    // Totals come in order of first appearance. L001 sums to 1 + 1 = 2 and 40 + 20 = 60, L002 to 2
    // + 1 = 3 and 75 + 30 = 105. Records whose last field is 0 are summed as well.
    const auto totals = store->progressByStep();
    ASSERT_EQ(totals.size(), 3u);
    EXPECT_EQ(totals[0].stepName, "GameStart");
    EXPECT_EQ(totals[1].stepName, "L001");
    EXPECT_EQ(totals[1].records, 2);
    EXPECT_EQ(totals[1].count, 2);
    EXPECT_EQ(totals[1].totalDuration, 60);
    EXPECT_EQ(totals[2].count, 3);
    EXPECT_EQ(totals[2].totalDuration, 105);
}

TEST_F(StoreTest, HostileTextIsStoredVerbatim) {
    auto store = openStore();
    // Mixes a quote that would end an SQL literal, a statement, a double quote, a backslash and a
    // two-byte UTF-8 character. It must pass through as plain data.
    const std::string nasty = "x'); DROP TABLE players; --\"\\ \xC3\xA7";
    const std::int64_t player = initialize(*store, 1, nasty);
    AcceptedRequest r;
    r.endpoint = "/updatePlayerPushAttributes";
    r.gameId = 1;
    r.playerId = player;
    r.fieldsJson = nasty;
    r.pushToken = nasty;
    ASSERT_EQ(store->record(r).result, StoreResult::Stored);
    const auto p = store->player(player);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->fields.deviceId, nasty);
    EXPECT_EQ(p->pushToken, nasty);
    // The text is not valid JSON, yet it comes back byte for byte. back() is the newest request,
    // as the handshake was stored before it.
    EXPECT_EQ(store->requests().back().fieldsJson, nasty);
    EXPECT_EQ(store->players().size(), 1u);
}

TEST_F(StoreTest, ConcurrentHandshakesOfOneDeviceGetOneId) {
    auto store = openStore();
    std::vector<std::thread> threads;
    // Sized before the threads start, so each one writes its own element and the vector never
    // reallocates under them.
    std::vector<std::int64_t> ids(8);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // `i` is captured by value because the loop changes it while earlier threads may still be
        // running.
        threads.emplace_back([&, i] { ids[i] = store->initialize(1, device("same"), "{}", 1).playerId; });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (std::int64_t id : ids) {
        EXPECT_EQ(id, 1);
    }
    EXPECT_EQ(store->players().size(), 1u);
    // One handshake creates the player and the other seven find it, but all eight are counted.
    EXPECT_EQ(store->requestCount("/initialize"), 8);
}

TEST_F(StoreTest, ReadOnlyNeedsAnExistingDatabaseAndSeesItsData) {
    std::string error;
    // Read-only mode must report a missing database instead of creating one; the directory does
    // not exist yet either.
    EXPECT_EQ(Store::open(_dir.path() / "data", Store::Mode::ReadOnly, &error), nullptr);
    EXPECT_NE(error.find("no tracker database"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(_dir.path() / "data"));  // nothing made

    auto writer = openStore();
    initialize(*writer, 1, "d");
    // The writer stays open, so this also covers reading beside a live writer.
    auto reader = openStore(Store::Mode::ReadOnly);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->players().size(), 1u);
    // The reader opens normally, and a write through it comes back as Failed.
    EXPECT_EQ(reader->initialize(1, device("e"), "{}", 1).result, StoreResult::Failed);
}

TEST_F(StoreTest, RefusesAFileThatIsNoDatabase) {
    std::filesystem::create_directories(_dir.path() / "data");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // store opens it. The directory is made first because ofstream creates none.
    std::ofstream(_dir.path() / "data" / Store::kFileName) << "not a database at all, really";
    std::string error;
    EXPECT_EQ(Store::open(_dir.path() / "data", Store::Mode::ReadWrite, &error), nullptr);
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace tracker
