#include "tracker/store/store.hpp"

#include "tests/support/postgres_cluster.hpp"
#include "tracker/store/schema.hpp"
#include "tests/tracker/test_support.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>
#include <type_traits>
#include "tests/support/temp_dir.hpp"

namespace tracker {
namespace {

// Without CI a machine lacking PostgreSQL skips those tests; in CI they must run.
#define ADD_FAILURE_IF_REQUIRED(why)                                    \
    do {                                                                \
        if (testsupport::PostgresCluster::required()) {                 \
            ADD_FAILURE() << "PostgreSQL is required in CI: " << (why); \
        }                                                               \
    } while (false)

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

// Where a contract test's store lives; the same tests run on each.
struct SqliteBackend {
    static constexpr const char* kName = "Sqlite";
    StoreLocation location(const testsupport::TempDir& dir) const {
        return StoreLocation(dir.path() / "data");
    }
};

struct PostgresBackend {
    static constexpr const char* kName = "Postgres";
    // One cluster for the whole program (initdb takes a while), one database per test.
    static testsupport::PostgresCluster* cluster() {
        static std::string error;
        static std::unique_ptr<testsupport::PostgresCluster> shared =
            testsupport::PostgresCluster::start(&error);
        if (!shared) {
            ADD_FAILURE_IF_REQUIRED(error);
        }
        return shared.get();
    }
    StoreLocation location(const testsupport::TempDir&) {
        if (_database.empty()) {
            static int next = 0;
            _database = "store_test_" + std::to_string(::getpid()) + "_" + std::to_string(next++);
            std::string error;
            EXPECT_TRUE(cluster()->createDatabase(_database, &error)) << error;
        }
        return StoreLocation::postgres(cluster()->url(_database));
    }
    std::string _database;
};

template <typename Backend>
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if constexpr (std::is_same_v<Backend, PostgresBackend>) {
            if (PostgresBackend::cluster() == nullptr) {
                GTEST_SKIP() << "no PostgreSQL cluster (CI=true makes this a failure)";
            }
        }
    }
    std::unique_ptr<Store> openStore(Store::Mode mode = Store::Mode::ReadWrite) {
        std::string error;
        auto store = Store::open(_backend.location(_dir), mode, &error);
        EXPECT_NE(store, nullptr) << error;
        return store;
    }
    std::int64_t initialize(Store& store, std::int32_t game, const std::string& id, std::int64_t at = 1000) {
        const StoreOutcome outcome = store.initialize(game, device(id), "{}", at);
        EXPECT_EQ(outcome.result, StoreResult::Stored);
        return outcome.playerId;
    }

    testsupport::TempDir _dir;
    Backend _backend;
};

struct BackendName {
    template <typename T>
    static std::string GetName(int) {
        return T::kName;
    }
};
using Backends = ::testing::Types<SqliteBackend, PostgresBackend>;
TYPED_TEST_SUITE(StoreTest, Backends, BackendName);

AcceptedRequest progressRequest(std::int64_t player, std::optional<std::string> key = std::nullopt,
                                std::int32_t game = 1) {
    AcceptedRequest r;
    r.endpoint = "/updatePlayerProgress";
    r.gameId = game;
    r.playerId = player;
    r.fieldsJson = "{}";
    r.receivedAt = 5000;
    r.progress = {{"L001", 1, 10, 1}, {"L\"0'0,2}", 1, 20, 1}};
    r.idempotencyKey = std::move(key);
    r.answer = "{\"ServerReturnCode\":0}";
    return r;
}

// A store upgraded from a version-4 database holding request 1 under "old-key": the old
// key still answers its first answer, and new keys are stored once.
void expectOldKeyKeptAndNewKeysWork(Store& store) {
    const StoreOutcome repeat = store.record(progressRequest(1, "old-key"));
    EXPECT_EQ(repeat.result, StoreResult::Repeated);
    EXPECT_EQ(repeat.answer, "{\"ServerReturnCode\":0,\"first\":true}");
    EXPECT_EQ(repeat.requestId, 1);
    EXPECT_EQ(store.record(progressRequest(1, "new-key")).result, StoreResult::Stored);
    EXPECT_EQ(store.record(progressRequest(1, "new-key")).result, StoreResult::Repeated);
    EXPECT_EQ(store.requests().size(), 2u);
}

TYPED_TEST(StoreTest, PlayerIdsAreStablePerGameAndDevice) {
    auto store = this->openStore();
    EXPECT_EQ(this->initialize(*store, 1, "device-a"), 1);
    EXPECT_EQ(this->initialize(*store, 1, "device-b"), 2);
    EXPECT_EQ(this->initialize(*store, 1, "device-a", 5000), 1);
    EXPECT_EQ(this->initialize(*store, 2, "device-a"), 3);  // another game, another player
    EXPECT_EQ(this->initialize(*store, 1, "device-b"), 2);

    const auto a = store->player(1);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->fields.deviceId, "device-a");
    EXPECT_EQ(a->firstSeen, 1000);
    EXPECT_EQ(a->lastSeen, 5000);
    EXPECT_EQ(a->initializeCount, 2);
    EXPECT_EQ(store->players().size(), 3u);
    EXPECT_EQ(store->requestCount("/initialize"), 5);

    store.reset();
    auto reopened = this->openStore();
    EXPECT_EQ(this->initialize(*reopened, 1, "device-b"), 2);
    EXPECT_EQ(this->initialize(*reopened, 1, "device-c"), 4);
}

TYPED_TEST(StoreTest, AnAdvertiserIdIsNotForgottenByALaterHandshakeWithoutOne) {
    auto store = this->openStore();
    InitializeFields with = device("d");
    with.advertiserId = "ad-1";
    ASSERT_EQ(store->initialize(1, with, "{}", 1).result, StoreResult::Stored);
    ASSERT_EQ(store->initialize(1, device("d"), "{}", 2).result, StoreResult::Stored);
    EXPECT_EQ(store->player(1)->fields.advertiserId, "ad-1");
}

TYPED_TEST(StoreTest, RequestsOfUnknownPlayersAreNotStored) {
    auto store = this->openStore();
    const std::int64_t player = this->initialize(*store, 1, "d");
    AcceptedRequest request;
    request.endpoint = "/updatePlayerProgress";
    request.gameId = 1;
    request.fieldsJson = "{}";
    request.progress = {{"L001", 1, 10, 1}};

    request.playerId = player + 1;
    EXPECT_EQ(store->record(request).result, StoreResult::UnknownPlayer);
    request.playerId = player;
    request.gameId = 2;  // the player exists, but in game 1
    EXPECT_EQ(store->record(request).result, StoreResult::UnknownPlayer);
    EXPECT_TRUE(store->progressSteps().empty());
    EXPECT_EQ(store->requestCount("/updatePlayerProgress"), 0);

    request.gameId = 1;
    EXPECT_EQ(store->record(request).result, StoreResult::Stored);
    EXPECT_EQ(store->progressSteps().size(), 1u);
}

TYPED_TEST(StoreTest, ProgressIsListedInArrivalOrderAndSummedPerStep) {
    auto store = this->openStore();
    const std::int64_t player = this->initialize(*store, 1, "d");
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
    EXPECT_EQ(steps[2].step.stepCount, 2);
    EXPECT_EQ(steps[2].step.stepDuration, 75);
    EXPECT_EQ(steps[2].requestId, requestIds[1]);
    EXPECT_EQ(steps[4].receivedAt, 102);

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

TYPED_TEST(StoreTest, HostileTextIsStoredVerbatim) {
    auto store = this->openStore();
    const std::string nasty = "x'); DROP TABLE players; --\"\\ \xC3\xA7";
    const std::int64_t player = this->initialize(*store, 1, nasty);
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
    EXPECT_EQ(store->requests().back().fieldsJson, nasty);
    EXPECT_EQ(store->players().size(), 1u);
}

TYPED_TEST(StoreTest, ConcurrentHandshakesOfOneDeviceGetOneId) {
    auto store = this->openStore();
    std::vector<std::thread> threads;
    std::vector<std::int64_t> ids(8);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        threads.emplace_back([&, i] { ids[i] = store->initialize(1, device("same"), "{}", 1).playerId; });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (std::int64_t id : ids) {
        EXPECT_EQ(id, 1);
    }
    EXPECT_EQ(store->players().size(), 1u);
    EXPECT_EQ(store->requestCount("/initialize"), 8);
}

// Step names "PREFIXi" for i in [first, first + count).
std::vector<std::string> stepNames(const std::string& prefix, std::size_t first, std::size_t count) {
    std::vector<std::string> out;
    for (std::size_t i = first; i < first + count; ++i) out.push_back(prefix + std::to_string(i));
    return out;
}

AcceptedRequest namesRequest(std::int64_t player, std::int32_t game, const std::vector<std::string>& names) {
    AcceptedRequest r = progressRequest(player, std::nullopt, game);
    r.progress.clear();
    for (const std::string& name : names) r.progress.push_back({name, 1, 10, 1});
    return r;
}

// Two processes on one database (two stores) add names at once; what they stored together
// stops at the bound exactly, and a store opened later (a restart) holds it too.
TYPED_TEST(StoreTest, StepNamesPerGameStopAtTheBoundAcrossStoresAndRestarts) {
    constexpr std::size_t kBatch = 50;  // divides the bound: the stored batches fill it exactly
    static_assert(kMaxStepNamesPerGame % kBatch == 0);
    auto setup = this->openStore();
    const std::int64_t player = this->initialize(*setup, 1, "d");
    const std::int64_t other = this->initialize(*setup, 2, "e");
    setup.reset();
    std::atomic<std::size_t> stored{0}, refused{0};
    std::vector<std::thread> writers;
    for (const char* prefix : {"A", "B"}) {
        writers.emplace_back([&, prefix] {
            auto store = this->openStore();
            for (std::size_t batch = 0; batch < kMaxStepNamesPerGame / kBatch; ++batch) {
                const StoreResult result =
                    store->record(namesRequest(player, 1, stepNames(prefix, batch * kBatch, kBatch))).result;
                stored += result == StoreResult::Stored;
                refused += result == StoreResult::TooManySteps;
            }
        });
    }
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(stored * kBatch, kMaxStepNamesPerGame);
    EXPECT_EQ(refused * kBatch, kMaxStepNamesPerGame);

    auto restarted = this->openStore();
    const std::size_t rows = restarted->progressSteps().size();
    EXPECT_EQ(rows, kMaxStepNamesPerGame);
    EXPECT_EQ(restarted->progressByStep().size(), kMaxStepNamesPerGame);
    const std::string known = restarted->progressSteps().front().step.stepName;
    struct Case {
        const char* what;
        AcceptedRequest request;
        StoreResult result;
    };
    const Case cases[] = {
        {"a name new to the full game", namesRequest(player, 1, {"C0"}), StoreResult::TooManySteps},
        {"a known name beside a new one", namesRequest(player, 1, {known, "C0"}), StoreResult::TooManySteps},
        {"a known name again", namesRequest(player, 1, {known, known}), StoreResult::Stored},
        {"another game's new name", namesRequest(other, 2, {"C0"}), StoreResult::Stored},
    };
    std::size_t added = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(restarted->record(c.request).result, c.result) << c.what;
        added += c.result == StoreResult::Stored ? c.request.progress.size() : 0;
    }
    EXPECT_EQ(restarted->progressSteps().size(), rows + added);  // a refused report stores nothing
}

// A database from before the names had a table of their own: the upgrade counts the names
// its progress rows already hold, so the bound does not start again from zero.
TYPED_TEST(StoreTest, AnUpgradeCountsTheStepNamesAlreadyStored) {
    auto store = this->openStore();
    const std::int64_t player = this->initialize(*store, 1, "d");
    ASSERT_EQ(store->record(namesRequest(player, 1, stepNames("S", 0, kMaxStepNamesPerGame))).result,
              StoreResult::Stored);
    store.reset();
    const char* downgrade[] = {"DROP TABLE step_names", "UPDATE schema_version SET version = 5"};
    for (const char* sql : downgrade) {
        if constexpr (std::is_same_v<TypeParam, PostgresBackend>) {
            std::string error;
            PostgresBackend::cluster()->query(this->_backend._database, sql, &error);
            ASSERT_EQ(error, "") << sql;
        } else {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open((this->_dir.path() / "data" / Store::kFileName).c_str(), &db), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
            sqlite3_close(db);
        }
    }
    store = this->openStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->record(namesRequest(player, 1, {"S1", "new"})).result, StoreResult::TooManySteps);
    EXPECT_EQ(store->record(namesRequest(player, 1, {"S1", "S1999"})).result, StoreResult::Stored);
}

using SqliteStoreTest = StoreTest<SqliteBackend>;

TEST_F(SqliteStoreTest, ReadOnlyNeedsAnExistingDatabaseAndSeesItsData) {
    std::string error;
    EXPECT_EQ(Store::open(_dir.path() / "data", Store::Mode::ReadOnly, &error), nullptr);
    EXPECT_NE(error.find("no tracker database"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(_dir.path() / "data"));  // nothing made

    auto writer = openStore();
    initialize(*writer, 1, "d");
    auto reader = openStore(Store::Mode::ReadOnly);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->players().size(), 1u);
    EXPECT_EQ(reader->initialize(1, device("e"), "{}", 1).result, StoreResult::Failed);
}

TEST_F(SqliteStoreTest, RefusesAFileThatIsNoDatabase) {
    std::filesystem::create_directories(_dir.path() / "data");
    std::ofstream(_dir.path() / "data" / Store::kFileName) << "not a database at all, really";
    std::string error;
    EXPECT_EQ(Store::open(_dir.path() / "data", Store::Mode::ReadWrite, &error), nullptr);
    EXPECT_FALSE(error.empty());
}

TYPED_TEST(StoreTest, AKeyIsStoredOncePerGameAndARepeatGetsTheFirstAnswer) {
    auto store = this->openStore();
    const std::int64_t player = this->initialize(*store, 1, "d");
    const std::int64_t other = this->initialize(*store, 2, "d");

    AcceptedRequest first = progressRequest(player, "key-1");
    first.answer = "the first answer";
    const StoreOutcome stored = store->record(first);
    ASSERT_EQ(stored.result, StoreResult::Stored);

    AcceptedRequest again = progressRequest(player, "key-1");
    again.answer = "another answer";
    again.progress.push_back({"L009", 1, 1, 1});
    const StoreOutcome repeated = store->record(again);
    EXPECT_EQ(repeated.result, StoreResult::Repeated);
    EXPECT_EQ(repeated.answer, "the first answer");
    EXPECT_EQ(repeated.requestId, stored.requestId);
    EXPECT_EQ(store->progressSteps().size(), 2u);  // the first copy's two steps only
    EXPECT_EQ(store->requestCount("/updatePlayerProgress"), 1);

    // Other keys, another game with the same key, and requests without a key all count.
    EXPECT_EQ(store->record(progressRequest(player, "key-2")).result, StoreResult::Stored);
    EXPECT_EQ(store->record(progressRequest(other, "key-1", 2)).result, StoreResult::Stored);
    EXPECT_EQ(store->record(progressRequest(player)).result, StoreResult::Stored);
    EXPECT_EQ(store->record(progressRequest(player)).result, StoreResult::Stored);
    EXPECT_EQ(store->requestCount("/updatePlayerProgress"), 5);
    EXPECT_EQ(store->keyCount(), 3);

    // The key outlives the store: a resend after a tracker restart is still a repeat.
    store.reset();
    auto reopened = this->openStore();
    EXPECT_EQ(reopened->record(progressRequest(player, "key-1")).result, StoreResult::Repeated);
    EXPECT_EQ(reopened->progressSteps().size(), 10u);
}

TYPED_TEST(StoreTest, ARepeatChangesNothingAboutThePlayer) {
    auto store = this->openStore();
    const std::int64_t player = this->initialize(*store, 1, "d", 1000);
    AcceptedRequest push;
    push.endpoint = "/updatePlayerPushAttributes";
    push.gameId = 1;
    push.playerId = player;
    push.fieldsJson = "{}";
    push.receivedAt = 2000;
    push.pushToken = "token-1";
    push.idempotencyKey = "k";
    push.answer = "ok";
    ASSERT_EQ(store->record(push).result, StoreResult::Stored);
    push.pushToken = "token-2";
    push.receivedAt = 3000;
    EXPECT_EQ(store->record(push).result, StoreResult::Repeated);
    EXPECT_EQ(store->player(player)->pushToken, "token-1");
    EXPECT_EQ(store->player(player)->lastSeen, 2000);
}

TYPED_TEST(StoreTest, ConcurrentCopiesOfOneKeyAreStoredOnce) {
    auto store = this->openStore();
    auto second = this->openStore();  // another tracker process on the same database
    const std::int64_t player = this->initialize(*store, 1, "d");
    std::vector<std::thread> threads;
    std::vector<StoreResult> results(16);
    for (std::size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&, i] {
            Store& s = i % 2 == 0 ? *store : *second;
            results[i] = s.record(progressRequest(player, "same-key")).result;
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(std::count(results.begin(), results.end(), StoreResult::Stored), 1);
    EXPECT_EQ(std::count(results.begin(), results.end(), StoreResult::Repeated), 15);
    EXPECT_EQ(store->progressSteps().size(), 2u);
}

TYPED_TEST(StoreTest, AGroupStoresEachRequestAsAloneWouldHave) {
    auto store = this->openStore();
    const std::int64_t player = this->initialize(*store, 1, "d");
    ASSERT_EQ(store->record(progressRequest(player, "old")).result, StoreResult::Stored);

    const struct {
        AcceptedRequest request;
        StoreResult expected;
    } cases[] = {
        {progressRequest(player, "a"), StoreResult::Stored},
        {progressRequest(player + 100, "b"), StoreResult::UnknownPlayer},
        {progressRequest(player, "old"), StoreResult::Repeated},
        {progressRequest(player), StoreResult::Stored},
        {progressRequest(player, "a"), StoreResult::Repeated},  // a repeat within the group
        {progressRequest(player, "b"), StoreResult::Stored},    // b's refusal kept no key
    };
    std::vector<const AcceptedRequest*> group;
    for (const auto& c : cases) {
        group.push_back(&c.request);
    }
    const std::vector<StoreOutcome> outcomes = store->recordAll(group);
    ASSERT_EQ(outcomes.size(), std::size(cases));
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        EXPECT_EQ(outcomes[i].result, cases[i].expected) << "case " << i;
    }
    EXPECT_EQ(outcomes[4].requestId, outcomes[0].requestId);
    EXPECT_EQ(store->requestCount("/updatePlayerProgress"), 4);
    EXPECT_EQ(store->progressSteps().size(), 8u);
    EXPECT_EQ(store->keyCount(), 3);
}

// Each endpoint's rows go through one statement per request on PostgreSQL: a group holding
// every kind must store each kind's rows and leave the player's other columns alone.
TYPED_TEST(StoreTest, AGroupOfEveryKindStoresEachKindsRows) {
    auto store = this->openStore();
    const std::int64_t player = this->initialize(*store, 1, "d", 1000);
    const auto request = [&](const char* endpoint, std::optional<std::string> key) {
        AcceptedRequest r;
        r.endpoint = endpoint;
        r.gameId = 1;
        r.playerId = player;
        r.fieldsJson = "{}";
        r.receivedAt = 4000;
        r.idempotencyKey = std::move(key);
        r.answer = "ok";
        return r;
    };
    AcceptedRequest counters = request("/updateSession", "s1");
    counters.session = SessionRecord{30, 1, 2, 3, std::nullopt};
    AcceptedRequest ledger = request("/updateSession", std::nullopt);
    ledger.session = SessionRecord{45, std::nullopt, std::nullopt, std::nullopt, "{\"rewarded\":[]}"};
    AcceptedRequest push = request("/updatePlayerPushAttributes", "p1");
    push.pushToken = "token";
    AcceptedRequest abTest = request("/updatePlayerAbTestAttributes", "a1");
    abTest.abTestId = 7;
    abTest.abTestGroup = 2;
    AcceptedRequest advertiser = request("/updatePlayerAdvertiserId", std::nullopt);
    advertiser.advertiserId = "ad-9";
    AcceptedRequest performance = request("/performance", "f1");
    performance.playerId.reset();
    AcceptedRequest payment = request("/payment", "m1");
    payment.receivedAt = 6000;
    const AcceptedRequest progress = progressRequest(player, "g1");

    const std::vector<const AcceptedRequest*> group = {&counters,   &ledger,      &push,    &abTest,
                                                       &advertiser, &performance, &payment, &progress};
    for (const StoreOutcome& outcome : store->recordAll(group)) {
        EXPECT_EQ(outcome.result, StoreResult::Stored);
    }
    const auto sessions = store->sessions();
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].session.duration, 30);
    EXPECT_EQ(sessions[0].session.bannerWatched, 3);
    EXPECT_FALSE(sessions[0].session.impressionData.has_value());
    EXPECT_EQ(sessions[1].session.duration, 45);
    EXPECT_FALSE(sessions[1].session.rewardedWatched.has_value());
    EXPECT_EQ(sessions[1].session.impressionData, "{\"rewarded\":[]}");
    const auto p = store->player(player);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->pushToken, "token");
    EXPECT_EQ(p->abTestId, 7);
    EXPECT_EQ(p->abTestGroup, 2);
    EXPECT_EQ(p->fields.advertiserId, "ad-9");
    EXPECT_EQ(p->lastSeen, 6000);
    EXPECT_EQ(p->fields.deviceModel, "Model");
    EXPECT_EQ(store->progressSteps().size(), 2u);
    EXPECT_EQ(store->requestCount("/performance"), 1);
    for (const RequestRow& row : store->requests()) {
        EXPECT_EQ(row.playerId.has_value(), row.endpoint != "/performance") << row.endpoint;
    }
    EXPECT_EQ(store->keyCount(), 6);
}

TYPED_TEST(StoreTest, PurgingForgetsOnlyKeysOlderThanTheCutoff) {
    auto store = this->openStore();
    const std::int64_t player = this->initialize(*store, 1, "d");
    for (std::int64_t at : {1000, 2000, 3000}) {
        AcceptedRequest r = progressRequest(player, "key-" + std::to_string(at));
        r.receivedAt = at;
        ASSERT_EQ(store->record(r).result, StoreResult::Stored);
    }
    EXPECT_EQ(store->purgeKeysBefore(2000), 1);
    EXPECT_EQ(store->keyCount(), 2);
    EXPECT_EQ(store->record(progressRequest(player, "key-2000")).result, StoreResult::Repeated);
    EXPECT_EQ(store->purgeKeysBefore(2000), 0);
    EXPECT_EQ(store->requestCount("/updatePlayerProgress"), 3);  // the rows stay
}

TYPED_TEST(StoreTest, ReadOnlyWritesNothing) {
    auto writer = this->openStore();
    this->initialize(*writer, 1, "d");
    auto reader = this->openStore(Store::Mode::ReadOnly);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->players().size(), 1u);
    EXPECT_EQ(reader->initialize(1, device("e"), "{}", 1).result, StoreResult::Failed);
    EXPECT_EQ(reader->record(progressRequest(1, "k")).result, StoreResult::Failed);
    EXPECT_EQ(writer->players().size(), 1u);
    EXPECT_EQ(writer->keyCount(), 0);
}

// A tracker.db from before idempotency keys (schema 1 in user_version) is migrated in place.
TEST_F(SqliteStoreTest, MigratesADatabaseOfSchemaOne) {
    const auto dir = _dir.path() / "data";
    std::filesystem::create_directories(dir);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / Store::kFileName).c_str(), &db), SQLITE_OK);
    std::string script = "BEGIN;";
    for (const char* sql : schema::migration(schema::Dialect::Sqlite, 1)) {
        script += std::string(sql) + ";";
    }
    script +=
        "INSERT INTO players (game_id, device_id, first_seen, last_seen, platform, environment, user_age, "
        "lang, "
        "device_model, device_os, client_version, ref_source, adjust_id) VALUES (1, 'old', 1, 1, 0, 0, 0, "
        "'', "
        "'', '', '1', '', '');"
        "INSERT INTO requests (endpoint, game_id, player_id, received_at, fields) VALUES "
        "('/initialize', 1, 1, 1, '{}'); PRAGMA user_version = 1; COMMIT;";
    ASSERT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);

    EXPECT_EQ(Store::open(dir, Store::Mode::ReadOnly), nullptr);  // reading needs the new schema
    auto store = openStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->players().size(), 1u);
    EXPECT_EQ(store->record(progressRequest(1, "k")).result, StoreResult::Stored);
    EXPECT_EQ(store->record(progressRequest(1, "k")).result, StoreResult::Repeated);
    store.reset();
    EXPECT_NE(openStore(Store::Mode::ReadOnly), nullptr);
}

// A tracker.db of schema 4 kept each key twice (requests.idempotency_key too). Migrated, it
// keeps its rows, answers a repeat of an old key as before, and holds the key only once.
TEST_F(SqliteStoreTest, MigratesADatabaseOfSchemaFourKeepingItsKeysAndAnswers) {
    const auto dir = _dir.path() / "data";
    std::filesystem::create_directories(dir);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / Store::kFileName).c_str(), &db), SQLITE_OK);
    std::string script = "BEGIN;";
    for (int version = 1; version <= 4; ++version) {
        for (const char* sql : schema::migration(schema::Dialect::Sqlite, version)) {
            script += std::string(sql) + ";";
        }
    }
    script += std::string(schema::versionTable(schema::Dialect::Sqlite)) + ";";
    script +=
        "INSERT INTO schema_version VALUES (4);"
        "INSERT INTO players (game_id, device_id, first_seen, last_seen, platform, environment, user_age, "
        "lang, device_model, device_os, client_version, ref_source, adjust_id) VALUES (1, 'old', 1, 1, 0, 0, "
        "0, '', '', '', '1', '', '');"
        "INSERT INTO requests (endpoint, game_id, player_id, received_at, fields, idempotency_key) VALUES "
        "('/updatePlayerProgress', 1, 1, 1, '{}', 'old-key');"
        "INSERT INTO idempotency_keys (game_id, idempotency_key, request_id, answer, created_at) VALUES "
        "(1, 'old-key', 1, '{\"ServerReturnCode\":0,\"first\":true}', 1);"
        "COMMIT;";
    ASSERT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);

    auto store = openStore();
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(store->requests().size(), 1u);
    EXPECT_EQ(store->keyCount(), 1);
    expectOldKeyKeptAndNewKeysWork(*store);
    store.reset();

    ASSERT_EQ(sqlite3_open((dir / Store::kFileName).c_str(), &db), SQLITE_OK);
    int keyColumns = -1;
    sqlite3_exec(
        db, "SELECT count(*) FROM pragma_table_info('requests') WHERE name = 'idempotency_key'",
        [](void* out, int, char** values, char**) {
            *static_cast<int*>(out) = std::atoi(values[0]);
            return 0;
        },
        &keyColumns, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(keyColumns, 0) << "the key is kept in idempotency_keys only";
}

using PostgresStoreTest = StoreTest<PostgresBackend>;

// The same upgrade on PostgreSQL: a schema 4 database with a key kept twice keeps its rows,
// answers a repeat of the old key as before, and holds the key only in idempotency_keys.
TEST_F(PostgresStoreTest, MigratesADatabaseOfSchemaFourKeepingItsKeysAndAnswers) {
    _backend.location(_dir);  // makes the test's database
    testsupport::PostgresCluster* cluster = PostgresBackend::cluster();
    ASSERT_NE(cluster, nullptr);
    const std::string& database = _backend._database;
    std::vector<std::string> script = {schema::versionTable(schema::Dialect::Postgres)};
    for (int version = 1; version <= 4; ++version) {
        for (const char* sql : schema::migration(schema::Dialect::Postgres, version)) {
            script.emplace_back(sql);
        }
    }
    script.insert(
        script.end(),
        {"INSERT INTO schema_version VALUES (4)",
         "INSERT INTO players (game_id, device_id, first_seen, last_seen, platform, environment, user_age, "
         "lang, "
         "device_model, device_os, client_version, ref_source, adjust_id) VALUES (1, 'old', 1, 1, 0, 0, 0, "
         "'', '', "
         "'', '1', '', '')",
         "INSERT INTO requests (endpoint, game_id, player_id, received_at, fields, idempotency_key) VALUES "
         "('/updatePlayerProgress', 1, 1, 1, '{}', 'old-key')",
         "INSERT INTO idempotency_keys (game_id, idempotency_key, request_id, answer, created_at) VALUES "
         "(1, 'old-key', 1, '{\"ServerReturnCode\":0,\"first\":true}', 1)"});
    for (const std::string& sql : script) {
        std::string error;
        cluster->query(database, sql, &error);
        ASSERT_EQ(error, "") << sql;
    }

    auto store = openStore();
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(store->requests().size(), 1u);
    expectOldKeyKeptAndNewKeysWork(*store);
    EXPECT_EQ(cluster->query(database,
                             "SELECT count(*) FROM information_schema.columns WHERE table_name = "
                             "'requests' AND column_name = 'idempotency_key'"),
              "0");
}

TEST_F(PostgresStoreTest, CarriesOnAfterTheServerRestarts) {
    auto store = openStore();
    const std::int64_t player = initialize(*store, 1, "d");
    ASSERT_EQ(store->record(progressRequest(player, "before")).result, StoreResult::Stored);
    std::string error;
    ASSERT_TRUE(PostgresBackend::cluster()->restart(&error)) << error;
    // Without a key a report could not be run again had it reached the old server: the lost
    // connection must be noticed before anything is sent on it.
    EXPECT_EQ(store->record(progressRequest(player)).result, StoreResult::Stored);
    EXPECT_EQ(store->record(progressRequest(player, "after")).result, StoreResult::Stored);
    EXPECT_EQ(store->record(progressRequest(player, "before")).result, StoreResult::Repeated);
    EXPECT_EQ(initialize(*store, 1, "e"), player + 1);
    EXPECT_EQ(store->keyCount(), 2);
}

// Text that is no UTF-8 (the handler refuses it first) stands for any request the database
// refuses: it fails alone, and the rest of its group is stored.
TEST_F(PostgresStoreTest, ARequestTheDatabaseRefusesFailsAloneInItsGroup) {
    auto store = openStore();
    const std::int64_t player = initialize(*store, 1, "d");
    const AcceptedRequest before = progressRequest(player, "a");
    AcceptedRequest refused = progressRequest(player, "b");
    refused.fieldsJson = "{\"x\":\"\xff\"}";
    const AcceptedRequest after = progressRequest(player);
    const std::vector<const AcceptedRequest*> group = {&before, &refused, &after};
    const std::vector<StoreOutcome> outcomes = store->recordAll(group);
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].result, StoreResult::Stored);
    EXPECT_EQ(outcomes[1].result, StoreResult::Failed);
    EXPECT_EQ(outcomes[2].result, StoreResult::Stored);
    EXPECT_EQ(store->requestCount("/updatePlayerProgress"), 2);
    EXPECT_EQ(store->keyCount(), 1);  // the refused one kept no key
    EXPECT_EQ(store->record(progressRequest(player, "b")).result, StoreResult::Stored);
}

TEST_F(PostgresStoreTest, RefusesAnUnreachableDatabaseWithAReason) {
    std::string error;
    const std::string url = "postgresql://skydive:hunter2@127.0.0.1:1/none?connect_timeout=2";
    EXPECT_EQ(Store::open(StoreLocation::postgres(url), Store::Mode::ReadWrite, &error), nullptr);
    EXPECT_NE(error.find("cannot connect"), std::string::npos) << error;
    EXPECT_EQ(StoreLocation::postgres(url).describe().find("hunter2"), std::string::npos);
}

}  // namespace
}  // namespace tracker
