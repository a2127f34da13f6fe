/*
 * Checks the bounds on what a client can make the tracker store: the length of each field, unknown
 * fields, the length of a step name and the number of distinct step names in a game. The fixture
 * posts encoded forms straight to a request handler and then reads the store to see what was kept.
 * A value over its limit is either cut to fit or refused with the whole request, depending on the
 * field. The last test runs two handlers on one PostgreSQL database to show that the bound on
 * names belongs to the database.
 */
#include "tracker/protocol/field_limits.hpp"

#include "tracker/protocol/request_handler.hpp"

#include "tests/support/postgres_cluster.hpp"
#include "tests/tracker/test_support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "tests/support/temp_dir.hpp"

#include <string>

namespace tracker {
namespace {

using test::encodeForm;
using test::Fields;

constexpr const char* kForm = "application/x-www-form-urlencoded";

class FieldLimitsTest : public ::testing::Test {
protected:
    // The initializers depend on the order of the members below: the directory must exist before
    // the store opens in it, and the store before the handler refers to it.
    FieldLimitsTest() : _store(Store::open(_dir.path())), _handler(test::testConfig(), *_store) {}

    Answer post(std::string_view endpoint, const Fields& fields) {
        return _handler.handle(endpoint, kForm, encodeForm(fields));
    }
    // Gives a valid form for the endpoint. Each handshake form names a new device, while the other
    // endpoints share one player, created on first use. That first use stores a handshake of its
    // own, so a test that counts rows has to trigger it beforehand.
    Fields formFor(std::string_view endpoint) {
        if (endpoint == "/initialize") {
            return test::initializeFields("device-" + std::to_string(++_devices));
        }
        if (_player == 0) {
            // If the handshake fails the id stays 0, so the next call tries again.
            _player = post("/initialize", test::initializeFields("the-player")).playerId.value_or(0);
        }
        return test::endpointFields(endpoint, _player);
    }

    testsupport::TempDir _dir;
    std::unique_ptr<Store> _store;
    RequestHandler _handler;
    std::int64_t _player = 0;
    int _devices = 0;
};

// Every field an endpoint defines is refused one byte over its limit, with code 5 naming the
// field, and nothing of the request is stored; but a device text is cut to fit and taken.
TEST_F(FieldLimitsTest, EveryDefinedFieldIsRefusedOrCutOneByteOverItsLimit) {
    ASSERT_GT(formFor("/payment").size(), 0u);  // the player exists before counting
    std::size_t taken = 0;
    const std::size_t storedBefore = _store->requests().size();
    for (const std::string_view endpoint : RequestHandler::endpoints()) {
        ASSERT_FALSE(endpointFieldLimits(endpoint).empty()) << endpoint;
        for (const FieldLimit& limit : endpointFieldLimits(endpoint)) {
            Fields form = formFor(endpoint);
            // One byte over is the tightest case: a limit of 256 gets 257 sevens, and a field that
            // is cut must then hold exactly 256 of them.
            test::setField(form, limit.name, std::string(limit.maxBytes + 1, '7'));
            const Answer answer = post(endpoint, form);
            const std::string label = std::string(endpoint) + " " + std::string(limit.name);
            if (limit.cutToFit) {
                EXPECT_EQ(answer.code, ReturnCode::Ok) << label << ": " << answer.reason;
                // The newest row is the last one, so back() is the request just posted.
                const auto stored = nlohmann::json::parse(_store->requests().back().fieldsJson);
                EXPECT_EQ(stored.value(std::string(limit.name), ""), std::string(limit.maxBytes, '7'))
                    << label;
                ++taken;
            } else {
                EXPECT_EQ(answer.code, ReturnCode::InvalidField) << label << ": " << answer.reason;
                // The name is looked for with its quotes, so a longer name that merely contains it
                // does not pass.
                EXPECT_NE(answer.reason.find("\"" + std::string(limit.name) + "\""), std::string::npos)
                    << label;
            }
        }
    }
    // Only the requests with a cut field were taken. One more row would mean a refused request had
    // left something behind.
    EXPECT_EQ(_store->requests().size(), storedBefore + taken);
    EXPECT_GE(taken, 5u);  // the handshake's and the performance report's device texts
}

// The floods that were stored whole: 900 KB device texts, a push token the size of a body.
TEST_F(FieldLimitsTest, LongTextsAreBoundedAndRealOnesKept) {
    struct Case {
        const char* endpoint;
        const char* field;
        std::string value;
        ReturnCode expected;
        std::size_t storedBytes;  // of the value kept, when taken
    };
    // The euro sign takes three bytes in UTF-8, so a hundred make 300. A cut at 256 bytes would
    // keep one byte of the 86th sign; stopping after 85 whole signs gives 255.
    const std::string euro = "\xE2\x82\xAC";
    std::string euros;
    for (int i = 0; i < 100; ++i) euros += euro;
    // The receipt is kept whole at 200 KB while a device id of 4096 bytes is refused, so limits
    // belong to the field and not to the request as a whole.
    const Case cases[] = {
        {"/initialize", "deviceModel", std::string(900 * 1024, 'd'), ReturnCode::Ok, 256},
        {"/initialize", "deviceOs", euros, ReturnCode::Ok, 255},  // no character split
        {"/initialize", "deviceModel", std::string(120, 'd'), ReturnCode::Ok, 120},
        {"/initialize", "deviceId", std::string(4096, 'i'), ReturnCode::InvalidField, 0},
        {"/performance", "deviceModel", std::string(900 * 1024, 'd'), ReturnCode::Ok, 256},
        {"/payment", "receipt", std::string(200 * 1024, 'r'), ReturnCode::Ok, 200 * 1024},
        {"/updatePlayerPushAttributes", "pushToken", std::string(300 * 1024, 'p'), ReturnCode::InvalidField,
         0},
    };
    for (const Case& c : cases) {
        Fields form = formFor(c.endpoint);
        test::setField(form, c.field, c.value);
        const Answer answer = post(c.endpoint, form);
        const std::string label =
            std::string(c.endpoint) + " " + c.field + " " + std::to_string(c.value.size());
        ASSERT_EQ(answer.code, c.expected) << label << ": " << answer.reason;
        if (c.expected == ReturnCode::Ok) {
            const auto stored = nlohmann::json::parse(_store->requests().back().fieldsJson);
            // What is kept must be the start of the value sent, so a text of 120 bytes comes back
            // unchanged and the longer ones lose only their end.
            EXPECT_EQ(stored.value(c.field, ""), c.value.substr(0, c.storedBytes)) << label;
        }
    }
    // The device texts are also kept in the player's row, apart from the request, so the cut has
    // to hold there too.
    for (const PlayerRow& player : _store->players()) {
        EXPECT_LE(player.fields.deviceModel.size(), 256u);
        EXPECT_LE(player.fields.deviceOs.size(), 256u);
    }
}

// Unknown names do not cause a refusal. They are dropped before the row is written, which the
// 2048-byte bound shows: the padding alone is 64 KB.
TEST_F(FieldLimitsTest, UnknownFieldsAreIgnoredAndNeverStored) {
    for (const std::string_view endpoint : RequestHandler::endpoints()) {
        Fields form = formFor(endpoint);
        form.emplace_back("padding", std::string(64 * 1024, 'p'));
        form.emplace_back("deviceModel2", "x");
        const Answer answer = post(endpoint, form);
        ASSERT_EQ(answer.code, ReturnCode::Ok) << endpoint << ": " << answer.reason;
        const RequestRow row = _store->requests().back();
        ASSERT_EQ(row.endpoint, endpoint);
        const auto stored = nlohmann::json::parse(row.fieldsJson);
        EXPECT_FALSE(stored.contains("padding")) << endpoint;
        EXPECT_FALSE(stored.contains("deviceModel2")) << endpoint;
        EXPECT_LT(row.fieldsJson.size(), 2048u) << endpoint;
        // What the endpoint defines is all kept.
        for (const auto& [name, value] : formFor(endpoint)) {
            // Two names are left out of the comparison. The secret key is not stored, and for a
            // handshake this second form names a new device, so its deviceId differs from the one
            // posted.
            if (name != "secretKey" && findFieldLimit(endpoint, name) != nullptr && name != "deviceId") {
                EXPECT_EQ(stored.value(name, std::string("<missing>")), value) << endpoint << " " << name;
            }
        }
    }
}

// Builds the JSON text of the progress field with one otherwise valid record for each name, so a
// refusal can only come from the names.
std::string progressOf(const std::vector<std::string>& names) {
    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    for (const std::string& name : names) {
        records.push_back({{"stepName", name}, {"stepCount", 1}, {"stepDuration", 3}, {"status", 1}});
    }
    return records.dump();
}

TEST_F(FieldLimitsTest, AStepNameIsBoundedInLength) {
    struct Case {
        std::size_t length;
        ReturnCode expected;
    };
    // The limit itself is still taken and one byte more is refused. Unlike a device text, a step
    // name is not cut.
    for (const Case c :
         {Case{kMaxStepNameBytes, ReturnCode::Ok}, Case{kMaxStepNameBytes + 1, ReturnCode::InvalidField},
          Case{100000, ReturnCode::InvalidField}}) {
        Fields form = formFor("/updatePlayerProgress");
        test::setField(form, "progress", progressOf({std::string(c.length, 's')}));
        EXPECT_EQ(post("/updatePlayerProgress", form).code, c.expected) << c.length;
    }
    for (const ProgressRow& row : _store->progressSteps()) {
        EXPECT_LE(row.step.stepName.size(), kMaxStepNameBytes);
    }
}

// 60 posts made 100,000 distinct names once; now a game holds at most kMaxPerGame, the
// names it has keep being taken, and another game has its own room.
TEST_F(FieldLimitsTest, DistinctStepNamesPerGameAreBounded) {
    const std::size_t batch = 250;
    std::size_t refusals = 0;
    // Offers twice as many names as a game may hold, so some batches have to be refused. The third
    // post, number 2, starts at S500, so no name comes twice.
    for (std::size_t post_ = 0; post_ < 2 * StepNames::kMaxPerGame / batch; ++post_) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < batch; ++i) {
            names.push_back("S" + std::to_string(post_ * batch + i));
        }
        Fields form = formFor("/updatePlayerProgress");
        test::setField(form, "progress", progressOf(names));
        const Answer answer = post("/updatePlayerProgress", form);
        if (answer.code == ReturnCode::InvalidField) {
            ++refusals;
            EXPECT_NE(answer.reason.find("distinct steps"), std::string::npos) << answer.reason;
        } else {
            EXPECT_EQ(answer.code, ReturnCode::Ok) << answer.reason;
        }
    }
    EXPECT_GT(refusals, 0u);
    // At most, not equal: a batch is refused as a whole when it would pass the bound, which can
    // leave some room unused.
    EXPECT_LE(_store->progressByStep().size(), StepNames::kMaxPerGame);
    // S0 and S1 came with the first batch. Known names need no new room, so they are taken even
    // when the game is full.
    Fields known = formFor("/updatePlayerProgress");
    test::setField(known, "progress", progressOf({"S0", "S1"}));
    EXPECT_EQ(post("/updatePlayerProgress", known).code, ReturnCode::Ok);
}

// Two trackers on one PostgreSQL database share the bound, and a restarted one keeps it: the
// names are counted in the database, not in either process.
TEST(StepNamesBound, HoldsAcrossTwoTrackersOnOneDatabaseAndARestart) {
    std::string error;
    const auto cluster = testsupport::PostgresCluster::start(&error);
    if (!cluster) {
        // Without a cluster the test is skipped, unless the run demands one. Then it fails, so
        // missing PostgreSQL cannot pass unnoticed.
        if (testsupport::PostgresCluster::required()) FAIL() << error;
        GTEST_SKIP() << error;
    }
    ASSERT_TRUE(cluster->createDatabase("step_names_bound", &error)) << error;
    const StoreLocation location = StoreLocation::postgres(cluster->url("step_names_bound"));
    const auto names = [](const char* prefix, std::size_t count) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < count; ++i) out.push_back(prefix + std::to_string(i));
        return out;
    };
    const std::size_t most = StepNames::kMaxPerGame;
    std::int64_t player = 0;
    // The lambda holds player by reference because the id is only known after the handshake
    // further down.
    const auto report = [&](RequestHandler& tracker, const std::vector<std::string>& steps) {
        Fields form = test::endpointFields("/updatePlayerProgress", player);
        test::setField(form, "progress", progressOf(steps));
        return tracker.handle("/updatePlayerProgress", kForm, encodeForm(form));
    };
    {
        // Both stores live in this block, so they are closed before the database is opened again
        // as a restarted tracker would.
        auto storeA = Store::open(location, Store::Mode::ReadWrite, &error);
        auto storeB = Store::open(location, Store::Mode::ReadWrite, &error);
        ASSERT_TRUE(storeA && storeB) << error;
        RequestHandler a(test::testConfig(), *storeA);
        RequestHandler b(test::testConfig(), *storeB);
        // Only the first tracker sees the handshake. The second accepts the same player because it
        // reads the shared database.
        player = a.handle("/initialize", kForm, encodeForm(test::initializeFields("d"))).playerId.value_or(0);
        ASSERT_GT(player, 0);
        // This leaves room for 500 names. The other tracker's 501 are refused, and then its 500
        // fit exactly, so the refused batch had used up none of the room.
        EXPECT_EQ(report(a, names("A", most - 500)).code, ReturnCode::Ok);
        const Answer over = report(b, names("B", 501));
        EXPECT_EQ(over.code, ReturnCode::InvalidField);
        EXPECT_NE(over.reason.find("distinct steps"), std::string::npos) << over.reason;
        EXPECT_EQ(report(b, names("B", 500)).code, ReturnCode::Ok);
        // The game is now full. A0 is known but C0 is new, and one new name is enough to refuse
        // the whole report.
        EXPECT_EQ(report(a, {"A0", "C0"}).code, ReturnCode::InvalidField);
    }
    auto restarted = Store::open(location, Store::Mode::ReadWrite, &error);
    ASSERT_TRUE(restarted) << error;
    RequestHandler c(test::testConfig(), *restarted);
    // C0 is refused again after the restart, so the count was read from the database, and the
    // earlier refusal had not stored the name.
    EXPECT_EQ(report(c, {"C0"}).code, ReturnCode::InvalidField);
    EXPECT_EQ(report(c, {"A0", "B499"}).code, ReturnCode::Ok);
    EXPECT_EQ(restarted->progressByStep().size(), most);
}

}  // namespace
}  // namespace tracker
