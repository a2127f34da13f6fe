/*
 * Takes requests through the handler without a network: each test builds a form, passes it with an
 * endpoint and a content type, and checks both the answer and the rows in the store. A handshake
 * comes first where a player is needed, since the other endpoints refuse an unknown one. Refusals
 * are checked from both sides, by the code the client reads and by the absence of stored rows. The
 * clock is fixed, so times can be compared exactly.
 */
#include "tracker/protocol/request_handler.hpp"

#include "tests/tracker/test_support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include "tests/support/temp_dir.hpp"

namespace tracker {
namespace {

using test::encodeForm;
using test::Fields;

constexpr const char* kForm = "application/x-www-form-urlencoded";
constexpr std::int64_t kNow = 1'700'000'000'123;

// Each test has its own directory and store, so player ids start at 1 and row counts can be stated
// as plain numbers.
class RequestHandlerTest : public ::testing::Test {
protected:
    RequestHandlerTest()
        : _store(Store::open(_dir.path())), _handler(test::testConfig(), *_store, [] { return kNow; }) {}

    Answer post(std::string_view endpoint, const Fields& fields, std::string_view type = kForm) {
        return _handler.handle(endpoint, type, encodeForm(fields));
    }
    // Registers the device and returns its player id, or 0 if the handshake was refused. The
    // refusal is reported here, but the test goes on.
    std::int64_t handshake(std::string_view deviceId) {
        const Answer answer = post("/initialize", test::initializeFields(deviceId));
        EXPECT_EQ(answer.code, ReturnCode::Ok) << answer.reason;
        return answer.playerId.value_or(0);
    }
    // Reads the code from the body, as a client would. It is compared with answer.code so that the
    // two cannot drift apart.
    static int codeOf(const Answer& answer) {
        return nlohmann::json::parse(answer.body).at("ServerReturnCode").get<int>();
    }

    testsupport::TempDir _dir;
    std::unique_ptr<Store> _store;
    RequestHandler _handler;
};

TEST_F(RequestHandlerTest, HandshakeAnswersWithTheConfiguredValues) {
    const Answer answer = post("/initialize", test::initializeFields("device-1"));
    ASSERT_EQ(answer.code, ReturnCode::Ok) << answer.reason;
    EXPECT_EQ(answer.httpStatus, 200);
    const auto json = nlohmann::ordered_json::parse(answer.body);
    EXPECT_EQ(json.at("ServerReturnCode"), 0);
    // The first player of an empty store gets id 1, which the lookup in the store below relies on.
    EXPECT_EQ(json.at("playerId"), 1);
    EXPECT_EQ(json.at("abTestId"), 7);
    EXPECT_EQ(json.at("abTestGroup"), 2);
    EXPECT_EQ(json.at("serverTime"), kNow);
    EXPECT_EQ(json.at("qualitySetting"), 6);
    // JSON text inside a string, to be parsed a second time by the client.
    ASSERT_TRUE(json.at("gameSettings").is_string());
    ASSERT_TRUE(json.at("settings").is_string());
    // The inner text is parsed before it is compared, so spacing does not matter, but ordered_json
    // still makes the order of the members count.
    EXPECT_EQ(nlohmann::ordered_json::parse(json.at("gameSettings").get<std::string>()),
              defaultGameSettings());
    EXPECT_EQ(nlohmann::ordered_json::parse(json.at("settings").get<std::string>()), defaultRemoteSettings());

    const auto player = _store->player(1);
    ASSERT_TRUE(player.has_value());
    EXPECT_EQ(player->gameId, test::kGameId);
    EXPECT_EQ(player->fields.deviceId, "device-1");
    EXPECT_EQ(player->fields.deviceModel, "Desktop PC");
    EXPECT_EQ(player->fields.clientVersion, "1.12");
    EXPECT_EQ(player->fields.advertiserId, "ad-0001");
    EXPECT_EQ(player->firstSeen, kNow);
}

TEST_F(RequestHandlerTest, OptionalHandshakeMembersAreLeftOutWhenNotConfigured) {
    TrackerConfig config;
    GameConfig game = defaultGame(test::kGameId, SecretKey(test::kSecret));
    // A null here means no remote settings are configured, and the answer then has no "settings"
    // member rather than a null one.
    game.remoteSettings = nullptr;
    config.games.push_back(game);
    // A second handler on the fixture's store, so only the configuration differs from the other
    // tests.
    const RequestHandler plain(config, *_store);
    const Answer answer = plain.handle("/initialize", kForm, encodeForm(test::initializeFields("d")));
    ASSERT_EQ(answer.code, ReturnCode::Ok);
    const auto json = nlohmann::json::parse(answer.body);
    for (const char* key : {"abTestId", "abTestGroup", "qualitySetting", "settings"}) {
        EXPECT_FALSE(json.contains(key)) << key;
    }
    EXPECT_TRUE(json.contains("gameSettings"));
}

// A device seen before gets its old id back and uses up no new one: after a, b and a again, the
// next device is given 3.
TEST_F(RequestHandlerTest, HandshakesKeepOnePlayerPerDevice) {
    EXPECT_EQ(handshake("a"), 1);
    EXPECT_EQ(handshake("b"), 2);
    EXPECT_EQ(handshake("a"), 1);
    Fields noAdvertiser = test::initializeFields("c");
    test::removeField(noAdvertiser, "advertiserId");  // optional in the handshake
    EXPECT_EQ(post("/initialize", noAdvertiser).playerId, 3);
}

TEST_F(RequestHandlerTest, EveryEndpointStoresAValidRequestOnce) {
    const std::int64_t player = handshake("device");
    for (std::string_view endpoint : RequestHandler::endpoints()) {
        // The handshake above already stored the one request for this endpoint. A second would
        // break the count of one row per endpoint checked after the loop.
        if (endpoint == "/initialize") {
            continue;
        }
        const Answer answer = post(endpoint, test::endpointFields(endpoint, player));
        EXPECT_EQ(answer.code, ReturnCode::Ok) << endpoint << ": " << answer.reason;
        EXPECT_EQ(answer.httpStatus, 200) << endpoint;
        // The whole body is compared, so an extra member in a plain success answer fails the test.
        EXPECT_EQ(answer.body, R"({"ServerReturnCode":0})") << endpoint;
        EXPECT_EQ(_store->requestCount(std::string(endpoint)), 1) << endpoint;
    }
    const auto requests = _store->requests();
    ASSERT_EQ(requests.size(), RequestHandler::endpoints().size());
    for (const RequestRow& row : requests) {
        const auto fields = nlohmann::ordered_json::parse(row.fieldsJson);
        EXPECT_FALSE(fields.contains("secretKey")) << row.endpoint;
        EXPECT_EQ(fields.at("gameId"), std::to_string(test::kGameId)) << row.endpoint;
        EXPECT_EQ(row.gameId, test::kGameId);
        // The performance report is the one request stored without a player, so its row has no
        // player id.
        EXPECT_EQ(row.playerId.has_value(), row.endpoint != "/performance") << row.endpoint;
        EXPECT_EQ(row.receivedAt, kNow);
    }
    // Rows that endpoints add besides the request itself.
    const auto steps = _store->progressSteps();
    // The sample progress report holds two steps, so one request gives two step rows, kept in the
    // order sent.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[1].step.stepName, "L001");
    EXPECT_EQ(steps[1].step.stepCount, 2);
    EXPECT_EQ(steps[1].step.stepDuration, 75);
    EXPECT_EQ(steps[1].step.status, 0);
    const auto sessions = _store->sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].session.duration, 61);
    EXPECT_EQ(sessions[0].session.bannerWatched, 3);
    // A session report carries either the three counters or the impression ledger. This sample has
    // the counters, so the ledger must be absent, not empty.
    EXPECT_FALSE(sessions[0].session.impressionData.has_value());
    const auto p = _store->player(player);
    // These values come from the three attribute requests, which change the player's row besides
    // being stored. The advertiser id has replaced the one given in the handshake.
    EXPECT_EQ(p->pushToken, "push-token-1");
    EXPECT_EQ(p->abTestId, 7);
    EXPECT_EQ(p->abTestGroup, 2);
    EXPECT_EQ(p->fields.advertiserId, "ad-0002");
}

// The other form of a session report: with the ledger present, the three counters may be missing.
TEST_F(RequestHandlerTest, SessionWithTheImpressionLedger) {
    const std::int64_t player = handshake("device");
    Fields fields = test::endpointFields("/updateSession", player);
    for (const char* name : {"rewardedWatched", "interstitialWatched", "bannerWatched"}) {
        test::removeField(fields, name);
    }
    const std::string ledger =
        R"({"impressionDataList":[{"n":"NaN","g":"","f":"Banner","c":3,"r":0.0,"v":""}]})";
    fields.emplace_back("impressionData", ledger);
    ASSERT_EQ(post("/updateSession", fields).code, ReturnCode::Ok);
    const auto sessions = _store->sessions();
    ASSERT_EQ(sessions.size(), 1u);
    // The ledger must be kept as the exact text sent. Parsing it and writing it again could change
    // details such as "0.0".
    EXPECT_EQ(sessions[0].session.impressionData, ledger);
    EXPECT_FALSE(sessions[0].session.bannerWatched.has_value());
}

// A single change to a handshake form that is otherwise valid, so the code in the answer can only
// come from that change.
struct CommonCase {
    const char* label;
    std::function<void(Fields&)> change;
    ReturnCode code;
};

TEST_F(RequestHandlerTest, CommonFieldsAreCheckedAndRefusalsAreNotStored) {
    // Values are matched strictly: "1.0" is not version 1, and "+7" and "7x" are not game 7. A
    // second secret key is refused even when it equals the first, so the handler does not have to
    // choose between repeated fields.
    const CommonCase cases[] = {
        {"no api version", [](Fields& f) { test::removeField(f, "clientApiVersion"); },
         ReturnCode::UnsupportedApiVersion},
        {"api version 2", [](Fields& f) { test::setField(f, "clientApiVersion", "2"); },
         ReturnCode::UnsupportedApiVersion},
        {"api version 1.0", [](Fields& f) { test::setField(f, "clientApiVersion", "1.0"); },
         ReturnCode::UnsupportedApiVersion},
        {"no game id", [](Fields& f) { test::removeField(f, "gameId"); }, ReturnCode::UnknownGame},
        {"unknown game", [](Fields& f) { test::setField(f, "gameId", "8"); }, ReturnCode::UnknownGame},
        {"game id not a number", [](Fields& f) { test::setField(f, "gameId", "7x"); },
         ReturnCode::UnknownGame},
        {"game id with a plus", [](Fields& f) { test::setField(f, "gameId", "+7"); },
         ReturnCode::UnknownGame},
        {"no secret key", [](Fields& f) { test::removeField(f, "secretKey"); }, ReturnCode::WrongSecretKey},
        {"empty secret key", [](Fields& f) { test::setField(f, "secretKey", ""); },
         ReturnCode::WrongSecretKey},
        {"wrong secret key", [](Fields& f) { test::setField(f, "secretKey", "guess"); },
         ReturnCode::WrongSecretKey},
        {"secret key with a suffix",
         [](Fields& f) { test::setField(f, "secretKey", std::string(test::kSecret) + "x"); },
         ReturnCode::WrongSecretKey},
        {"a second secret key", [](Fields& f) { f.emplace_back("secretKey", test::kSecret); },
         ReturnCode::MalformedRequest},
        {"a second game id", [](Fields& f) { f.emplace_back("gameId", "8"); }, ReturnCode::MalformedRequest},
    };
    for (const CommonCase& c : cases) {
        Fields fields = test::initializeFields("device");
        c.change(fields);
        const Answer answer = post("/initialize", fields);
        EXPECT_EQ(answer.code, c.code) << c.label;
        EXPECT_EQ(codeOf(answer), toInt(c.code)) << c.label;
        // These refusals still answer with HTTP 200. The client learns of them from the code in
        // the body.
        EXPECT_EQ(answer.httpStatus, 200) << c.label;
        EXPECT_FALSE(answer.playerId.has_value()) << c.label;
    }
    // The first refusal that stored a player or a request would show here, since this test makes
    // no successful handshake.
    EXPECT_TRUE(_store->players().empty());
    EXPECT_TRUE(_store->requests().empty());
}

TEST_F(RequestHandlerTest, BodiesThatAreNoFormAreRefused) {
    const std::string valid = encodeForm(test::initializeFields("d"));
    EXPECT_EQ(_handler.handle("/initialize", "application/json", valid).code, ReturnCode::MalformedRequest);
    EXPECT_EQ(_handler.handle("/initialize", "", valid).code, ReturnCode::MalformedRequest);
    // Media types ignore letter case and may carry parameters, so this spelling counts as a form.
    EXPECT_EQ(_handler.handle("/initialize", "Application/X-WWW-Form-Urlencoded; charset=UTF-8", valid).code,
              ReturnCode::Ok);
    EXPECT_EQ(_handler.handle("/initialize", kForm, valid + "&deviceId=%ZZ").code,
              ReturnCode::MalformedRequest);
    // An unknown endpoint is the one refusal in this test that also shows in the HTTP status.
    const Answer unknown = _handler.handle("/initialise", kForm, valid);
    EXPECT_EQ(unknown.code, ReturnCode::UnknownEndpoint);
    EXPECT_EQ(unknown.httpStatus, 404);
    // Five requests were sent and one was taken, the one with the oddly written content type.
    EXPECT_EQ(_store->requests().size(), 1u);
}

// One field of a valid form to replace or remove. An empty string and nullopt differ: the field is
// sent empty or not sent at all.
struct FieldCase {
    const char* endpoint;
    const char* field;
    std::optional<std::string> value;  // nullopt: remove the field
};

TEST_F(RequestHandlerTest, EndpointFieldsAreValidated) {
    const std::int64_t player = handshake("device");
    // Each text breaks one rule of the step list. 4294967296 is 2 to the 32nd, one more than 32
    // unsigned bits hold. In the last text the first record is valid and the second is incomplete,
    // so the list has to be checked in full before a step is stored.
    const std::string invalidProgress[] = {
        "",
        "{}",
        "[",
        "[1]",
        R"([{"stepCount":1,"stepDuration":1,"status":1}])",
        R"([{"stepName":"","stepCount":1,"stepDuration":1,"status":1}])",
        R"([{"stepName":7,"stepCount":1,"stepDuration":1,"status":1}])",
        R"([{"stepName":"L001","stepCount":0,"stepDuration":1,"status":1}])",
        R"([{"stepName":"L001","stepCount":1,"stepDuration":-1,"status":1}])",
        R"([{"stepName":"L001","stepCount":1,"stepDuration":1.5,"status":1}])",
        R"([{"stepName":"L001","stepCount":1,"stepDuration":"1","status":1}])",
        R"([{"stepName":"L001","stepCount":1,"stepDuration":1}])",
        R"([{"stepName":"L001","stepCount":4294967296,"stepDuration":1,"status":1}])",
        R"([{"stepName":"L001","stepCount":1,"stepDuration":1,"status":1},{"stepName":"L002"}])",
    };
    // The twenty-digit player id is larger than a signed 64-bit integer can hold, so it must be
    // refused and not wrapped. A missing bannerWatched is an error here because the sample session
    // has no ledger to stand in for the counters.
    std::vector<FieldCase> cases = {
        {"/initialize", "deviceId", std::nullopt},
        {"/initialize", "deviceId", ""},
        {"/initialize", "platform", "two"},
        {"/initialize", "userAge", std::nullopt},
        {"/initialize", "userAge", "1.5"},
        {"/initialize", "clientVersion", "1,12"},
        {"/initialize", "clientVersion", "1."},
        {"/initialize", "lang", std::nullopt},
        {"/initialize", "adjustId", std::nullopt},
        {"/updatePlayerProgress", "playerId", std::nullopt},
        {"/updatePlayerProgress", "playerId", "0"},
        {"/updatePlayerProgress", "playerId", "-1"},
        {"/updatePlayerProgress", "playerId", "1e3"},
        {"/updatePlayerProgress", "playerId", "99999999999999999999"},
        {"/updatePlayerProgress", "progress", std::nullopt},
        {"/updateSession", "duration", "-1"},
        {"/updateSession", "duration", std::nullopt},
        {"/updateSession", "bannerWatched", std::nullopt},
        {"/updateSession", "impressionData", "[]"},
        {"/updateSession", "impressionData", "{"},
        {"/payment", "receipt", ""},
        {"/payment", "isSubscription", "true"},
        {"/payment", "userInitiated", "2"},
        {"/payment", "price", "4,99"},
        {"/updatePlayerPushAttributes", "pushToken", ""},
        {"/updatePlayerAbTestAttributes", "abTestGroup", "x"},
        {"/updatePlayerAbTestAttributes", "abTestId", std::nullopt},
        {"/updatePlayerAdvertiserId", "advertiserId", std::nullopt},
        {"/performance", "qualitySetting", "high"},
        {"/performance", "finalFps", std::nullopt},
        {"/performance", "deviceOs", std::nullopt},
    };
    // The progress texts join the same table, so they get the same checks of code, reason and
    // storage.
    for (const std::string& progress : invalidProgress) {
        cases.push_back({"/updatePlayerProgress", "progress", progress});
    }
    for (const FieldCase& c : cases) {
        Fields fields = std::string_view(c.endpoint) == "/initialize"
                            ? test::initializeFields("device")
                            : test::endpointFields(c.endpoint, player);
        if (c.value) {
            test::setField(fields, c.field, *c.value);
        } else {
            test::removeField(fields, c.field);
        }
        const Answer answer = post(c.endpoint, fields);
        const std::string label =
            std::string(c.endpoint) + " " + c.field + "=" + c.value.value_or("(missing)");
        EXPECT_EQ(answer.code, ReturnCode::InvalidField) << label;
        // The reason has to name the field, which also shows that the request was refused for this
        // change and not for something else in the form.
        EXPECT_NE(answer.reason.find(c.field), std::string::npos) << label << ": " << answer.reason;
    }
    EXPECT_EQ(_store->requests().size(), 1u);  // the one handshake
    // Empty even though one refused report began with a valid step: a report is stored whole or
    // not at all.
    EXPECT_TRUE(_store->progressSteps().empty());
}

TEST_F(RequestHandlerTest, OptionalFieldsMayBeLeftOut) {
    const std::int64_t player = handshake("device");
    Fields payment = test::endpointFields("/payment", player);
    test::removeField(payment, "price");
    test::removeField(payment, "currency");
    EXPECT_EQ(post("/payment", payment).code, ReturnCode::Ok);
    Fields progress = test::endpointFields("/updatePlayerProgress", player);
    // An empty list is a valid report with no steps, unlike an empty text or an object, which are
    // refused.
    test::setField(progress, "progress", "[]");
    EXPECT_EQ(post("/updatePlayerProgress", progress).code, ReturnCode::Ok);
    Fields extra = test::endpointFields("/updatePlayerPushAttributes", player);
    test::setField(extra, "pushToken", "push-1");
    // A field the endpoint does not define is ignored: the request is taken, and the name does not
    // reach the stored row.
    extra.emplace_back("oneSignalId", "not sent by today's client, ignored if it comes");
    EXPECT_EQ(post("/updatePlayerPushAttributes", extra).code, ReturnCode::Ok);
    const auto stored = nlohmann::json::parse(_store->requests().back().fieldsJson);
    EXPECT_FALSE(stored.contains("oneSignalId"));
    EXPECT_EQ(stored.value("pushToken", ""), "push-1");
}

TEST_F(RequestHandlerTest, UnknownPlayersAreRefused) {
    const std::int64_t player = handshake("device");
    // The store has one player, so the next id is well formed but belongs to nobody. That gives
    // UnknownPlayer, not InvalidField.
    const Answer answer =
        post("/updatePlayerProgress", test::endpointFields("/updatePlayerProgress", player + 1));
    EXPECT_EQ(answer.code, ReturnCode::UnknownPlayer);
    EXPECT_EQ(codeOf(answer), 6);
    EXPECT_TRUE(_store->progressSteps().empty());
    EXPECT_EQ(_store->requestCount("/updatePlayerProgress"), 0);
}

TEST_F(RequestHandlerTest, AStoreThatCannotWriteAsksTheClientToTryAgain) {
    // Creates player 1 through the writable store, so the request below names a known player and
    // gets as far as the write.
    handshake("device");
    // Opens the same directory a second time, read-only, which makes the write fail without
    // damaging any files.
    auto readOnly = Store::open(_dir.path(), Store::Mode::ReadOnly);
    ASSERT_NE(readOnly, nullptr);
    const RequestHandler handler(test::testConfig(), *readOnly);
    const Answer answer = handler.handle("/updatePlayerProgress", kForm,
                                         encodeForm(test::endpointFields("/updatePlayerProgress", 1)));
    EXPECT_EQ(answer.code, ReturnCode::TryAgain);
    EXPECT_EQ(codeOf(answer), -1);  // the client keeps its progress and sends it again
    // Unlike the refusals for bad fields, this one sets an HTTP error status, since the request
    // was in order and the server could not store it.
    EXPECT_EQ(answer.httpStatus, 500);
    // Checked through the writable store: the failed report left no step behind, so sending it
    // again cannot double it.
    EXPECT_TRUE(_store->progressSteps().empty());
}

}  // namespace
}  // namespace tracker
