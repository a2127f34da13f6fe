/*
 * Drives the static NvxGm hub through its handshake with a test peer and checks status, events,
 * log lines, requests and the state left behind. A test calls startHub(), may set the peer's
 * answer to "/initialize", then calls NvxGm::Initialize and steps the engine until handshake()
 * sees an outcome. The answer has to be set before Initialize, or the request could meet the
 * peer's usual one. Status changes and the Initialized event are recorded in one log, so their
 * relative order can be compared. Two parameterised suites cover the answers: one checks the
 * values and error lines, the other the reason in words.
 */
#include "gm/nvx_gm.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gm/initialization_status.hpp"
#include "gm/services/nvx_gm_reporting.hpp"
#include "platform/app/application.hpp"
#include "platform/app/device.hpp"
#include "platform/time/time.hpp"
#include "runtime/routines/coroutine_controller.hpp"
#include "runtime/utils/internet_connection_controller.hpp"
#include "runtime/utils/json_text.hpp"
#include "tests/support/client_test.hpp"

using NuvixGM::InitializationStatus;
using NuvixGM::NvxGm;
using NuvixGM::NvxGmConfig;
using NuvixUtils::InternetConnectionController;
using platform::Application;

namespace {

using testsupport::Lines;

// The peer, the log, the console and the stepping helpers come from ClientTest; this class adds
// the hub's own setup and waiting.
class HubTest : public testsupport::ClientTest {
protected:
    // Must run before NvxGm::Initialize, so that the first status change is already recorded. The
    // device values are fixed because the debug summary and the request are later compared word
    // for word.
    void startHub(tracker::GameConfig game = testsupport::testGame()) {
        startTrackerAndEngine(std::move(game));
        platform::Device::setUniqueId("device-1");
        platform::Device::setModel("Model X");
        platform::Device::setOperatingSystem("OS Y");
        Application::setSystemLanguage("English");
        NvxGm::SetNvxGmTrackerUrl(peer->baseUrl());
        InternetConnectionController::Initialize();
        // Both subscribers hold the fixture through its this pointer, so they must not be called
        // once the fixture is gone.
        NvxGm::StatusChanged().add([this](InitializationStatus status) {
            log.record(std::string("status ") + NuvixGM::ToString(status));
        });
        NvxGm::Initialized().add(
            [this](const NvxGm::Parameters& parameters, NuvixGM::Models::NvxGmGameSettings&) {
                log.record("Initialized " + std::to_string(parameters["playerId"].asInt()));
            });
    }
    // Each call makes a new object, so a test that compares the configuration by address has to
    // keep the pointer it passed in.
    std::shared_ptr<NvxGmConfig> config(std::int32_t gameId = testsupport::kGameId) {
        return std::make_shared<NvxGmConfig>(gameId, std::string(testsupport::kSecretKey));
    }
    // Steps until the handshake has an outcome.
    bool handshake() {
        // True means that an outcome was reached, not that it was a good one: Failed counts as
        // well, so callers check the status afterwards. A Failed left over from an earlier attempt
        // also satisfies it, which is why a test that follows a retry first waits for the status
        // to leave Failed.
        return stepUntil([] {
            return NvxGm::Status() == InitializationStatus::Initialized ||
                   NvxGm::Status() == InitializationStatus::Failed;
        });
    }
    // Cuts each entry after its first space to drop the prefix the log puts in front. Without a
    // space, find returns npos, npos + 1 wraps to 0 and the entry is kept whole. Recorded
    // Initialized events are part of the list too.
    Lines statusChanges() const {
        Lines changes;
        for (const auto& entry : log.entries()) {
            const auto space = entry.find(' ');
            changes.push_back(entry.substr(space + 1));
        }
        return changes;
    }
};

TEST_F(HubTest, FirstAttemptSucceedsAndHandsTheAnswerToEverySubscriber) {
    startHub();
    std::string deferred;
    // Registered before Initialize, so the action has to wait for the answer; the string stays
    // empty until then.
    NvxGm::DoAfterInitialized(
        [&](const NvxGm::Parameters& parameters, NuvixGM::Models::NvxGmGameSettings& settings) {
            deferred = "player " + std::to_string(parameters["playerId"].asInt()) +
                       (settings.TrackProgress() ? " tracked" : " untracked");
        });
    NvxGm::Initialize(config());
    // At once: the device is online.
    EXPECT_EQ(NvxGm::Status(), InitializationStatus::Initializing);
    EXPECT_TRUE(NuvixCoroutine::CoroutineController::IsCoroutineRunning("NvxGm<InitializeRoutine>"));
    ASSERT_TRUE(handshake());
    // The Initialized event comes before the change to the Initialized status is announced.
    EXPECT_EQ(statusChanges(), (Lines{"status Initializing", "Initialized 1", "status Initialized"}));
    EXPECT_EQ(deferred, "player 1 tracked");
    EXPECT_TRUE(NvxGm::IsInitialized());
    EXPECT_EQ(NvxGm::PlayerId(), 1);
    EXPECT_EQ(NvxGm::Config()->AbTestId(), 0);  // the test game has no A/B test
    EXPECT_TRUE(NvxGm::GameSettings().LiveTuneEnabled());

    // Once the hub is initialized, DoAfterInitialized runs the action inside the call, so no step
    // is needed before the check.
    bool ranAtOnce = false;
    NvxGm::DoAfterInitialized([&] { ranAtOnce = true; });
    EXPECT_TRUE(ranAtOnce);
    EXPECT_EQ(linesWith("Initialization completed!"),
              Lines{"[DEBUG] [NvxGm] [InitializeRoutine]: Initialization completed! PlayerId: 1"});

    // A second call only logs: the hit count stays at 1.
    NvxGm::Initialize(config());
    EXPECT_EQ(linesWith("Already initialized!"), Lines{"[NvxGm] [Initialize]: Already initialized!"});
    EXPECT_EQ(peer->hits("/initialize"), 1u);
}

TEST_F(HubTest, DebugSummaryAndFormCarryTheHandshakeFieldsInOrder) {
    startHub();
    // Set before Initialize because the request carries it as clientVersion.
    Application::setVersion("1.12");
    NvxGm::Initialize(config());
    ASSERT_TRUE(handshake());
    // The advertising id is empty in this summary, and the request below has no field for it at
    // all.
    EXPECT_EQ(linesWith("Initialize: "),
              Lines{"[DEBUG] [NvxGm] : Initialize: "
                    "\nGameId:7\nPlatform:0\nDeviceId:device-1\nAdvertisingId:"
                    "\nUserAge:0\nLang:English\nDeviceModel:Model X\nDeviceOs:OS Y"});
    const auto requests = peer->store().requests();
    ASSERT_EQ(requests.size(), 1u);
    // The text is compared as a whole, so the order of the fields matters. The client version and
    // the two "NotIntegrated" fields are sent but are not part of the debug summary.
    EXPECT_EQ(requests[0].fieldsJson,
              R"({"clientApiVersion":"1","gameId":"7","platform":"0","environment":"3",)"
              R"("deviceId":"device-1",)"
              R"("userAge":"0","lang":"English","deviceModel":"Model X","deviceOs":"OS Y",)"
              R"("clientVersion":"1.12",)"
              R"("refSource":"NotIntegrated","adjustId":"NotIntegrated"})");
}

// The game id and the key come from the configuration, so Initialize has to be called first. There
// is no need to wait for the handshake: the form can be built while it is still under way.
TEST_F(HubTest, CommonFormComesFirstInItsOrder) {
    startHub();
    NvxGm::Initialize(config());
    const platform::WWWForm form = NvxGm::CreateRequest();
    // ASSERT guards the indexed reads that follow.
    ASSERT_EQ(form.fields().size(), 3u);
    EXPECT_EQ(form.fields()[0].name, "clientApiVersion");
    EXPECT_EQ(form.fields()[0].value, "1");
    EXPECT_EQ(form.fields()[1].name, "secretKey");
    EXPECT_EQ(form.fields()[1].value, testsupport::kSecretKey);
    EXPECT_EQ(form.fields()[2].name, "gameId");
    EXPECT_EQ(form.fields()[2].value, "7");
}

// One answer of the peer and the state it must lead to. In the cases that fail, the player id and
// both A/B values stay 0, even when the body carried a player id such as 5.
struct AnswerCase {
    const char* name;
    int status;
    const char* body;
    bool initialized;  // the status became Initialized (else Failed)
    std::int64_t playerId;
    std::int32_t abTestId;
    std::int32_t abTestGroup;
    std::vector<std::string> errors;  // error lines, in order
};

class HandshakeAnswerTest : public HubTest, public ::testing::WithParamInterface<AnswerCase> {};

// The complete list of error lines is compared, so an extra line fails the case just as a missing
// one does.
TEST_P(HandshakeAnswerTest, IsJudgedAsAWhole) {
    const AnswerCase& c = GetParam();
    startHub();
    peer->answer("/initialize", c.body, c.status);
    NvxGm::Initialize(config());
    ASSERT_TRUE(handshake());
    EXPECT_EQ(NvxGm::Status(),
              c.initialized ? InitializationStatus::Initialized : InitializationStatus::Failed);
    EXPECT_EQ(NvxGm::PlayerId(), c.playerId);
    EXPECT_EQ(NvxGm::Config()->AbTestId(), c.abTestId);
    EXPECT_EQ(NvxGm::Config()->AbTestGroup(), c.abTestGroup);
    Lines errors;
    // The console also holds debug lines, which would otherwise end up in the comparison.
    for (const auto& line : console.lines()) {
        if (line.channel == platform::LogChannel::Error) errors.push_back(line.text);
    }
    EXPECT_EQ(errors, c.errors);
}

// Rebuilds the hub's four-line failure message. With status 200 the error part is empty, because
// the transfer itself worked and only the body was refused; with 500 it holds the HTTP status
// line.
std::string failed(int code, const std::string& error, const std::string& text) {
    return "[NvxGm] : Initialization FAILED!\nresponseCode: " + std::to_string(code) + "\nerror: " + error +
           "\ntext: " + text;
}

// In these bodies gameSettings is a text that itself contains JSON, so it is parsed in a second
// pass after the answer. The variants below each depart from a good answer in one respect.
const char* kWithAbTest =
    R"({"ServerReturnCode":0,"playerId":5,"abTestId":7,"abTestGroup":2,"gameSettings":"{}"})";
const char* kCodeAsText = R"({"ServerReturnCode":"0","playerId":5,"gameSettings":"{}"})";
const char* kCode3 = R"({"ServerReturnCode":3,"playerId":5,"gameSettings":"{}"})";
const char* kPlayerZero = R"({"ServerReturnCode":0,"playerId":0,"gameSettings":"{}"})";
// Twenty digits do not fit into a signed 64-bit integer, whose maximum has nineteen. The id is
// expected to read as 0 and so to be refused like a real 0.
const char* kPlayerOverflow = R"({"ServerReturnCode":0,"playerId":99999999999999999999,"gameSettings":"{}"})";
// 1e400 lies beyond the range of a double, which ends near 1.8e308, and is expected to read as 0
// as well.
const char* kPlayerHuge = R"({"ServerReturnCode":0,"playerId":1e400,"gameSettings":"{}"})";
// An A/B test id without its group is dropped: abTestId stays 0 rather than 7, and the handshake
// still succeeds.
const char* kGroupless = R"({"ServerReturnCode":0,"playerId":5,"abTestId":7,"gameSettings":"{}"})";
const char* kNoPlayer = R"({"ServerReturnCode":0,"gameSettings":"{}"})";
const char* kTextPlayer = R"({"ServerReturnCode":0,"playerId":"abc","gameSettings":"{}"})";
const char* kNoSettings = R"({"ServerReturnCode":0,"playerId":5})";
const char* kListSettings = R"({"ServerReturnCode":0,"playerId":5,"gameSettings":"[1]"})";
// The backslashes belong to the outer JSON. Once decoded, the inner text is {"trackProgress":1},
// where an integer stands in place of a boolean.
const char* kBadSettings = R"({"ServerReturnCode":0,"playerId":5,"gameSettings":"{\"trackProgress\":1}"})";

// A refused answer logs its specific reason first and the general failure message after it, except
// for the 500, which has only the latter. An error line alone does not mean failure: "groupless"
// and "badSettingsMember" each log one and still end as Initialized. The case names become part of
// the test names, so they must be unique and use only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Answers, HandshakeAnswerTest,
    ::testing::Values(
        AnswerCase{"abTest", 200, kWithAbTest, true, 5, 7, 2, {}},
        AnswerCase{"codeAsText", 200, kCodeAsText, true, 5, 0, 0, {}},
        AnswerCase{"code3",
                   200,
                   kCode3,
                   false,
                   0,
                   0,
                   0,
                   {R"([NvxGmHelper] : Server Error! ServerReturnCode: 3 result["ServerReturnCode"] = 3)",
                    failed(200, "", kCode3)}},
        // A player id that reads as 0 would leave the hub uninitialized for good: a failure, retried.
        AnswerCase{"playerZero",
                   200,
                   kPlayerZero,
                   false,
                   0,
                   0,
                   0,
                   {"[NvxGm] : The answer's \"playerId\" reads as 0, which is no player",
                    failed(200, "", kPlayerZero)}},
        AnswerCase{"playerOverflow",
                   200,
                   kPlayerOverflow,
                   false,
                   0,
                   0,
                   0,
                   {"[NvxGm] : The answer's \"playerId\" reads as 0, which is no player",
                    failed(200, "", kPlayerOverflow)}},
        AnswerCase{"playerHuge",
                   200,
                   kPlayerHuge,
                   false,
                   0,
                   0,
                   0,
                   {"[NvxGm] : The answer's \"playerId\" reads as 0, which is no player",
                    failed(200, "", kPlayerHuge)}},
        AnswerCase{"groupless",
                   200,
                   kGroupless,
                   true,
                   5,
                   0,
                   0,
                   {"[NvxGm] : The answer's \"abTestId\" comes without a valid \"abTestGroup\"; "
                    "the A/B test "
                    "values stay 0."}},
        AnswerCase{"noPlayer",
                   200,
                   kNoPlayer,
                   false,
                   0,
                   0,
                   0,
                   {"[NvxGm] : The answer has no integer \"playerId\"", failed(200, "", kNoPlayer)}},
        AnswerCase{"textPlayer",
                   200,
                   kTextPlayer,
                   false,
                   0,
                   0,
                   0,
                   {"[NvxGm] : The answer has no integer \"playerId\"", failed(200, "", kTextPlayer)}},
        AnswerCase{"noSettings",
                   200,
                   kNoSettings,
                   false,
                   0,
                   0,
                   0,
                   {"[NvxGm] : The answer has no \"gameSettings\" text", failed(200, "", kNoSettings)}},
        AnswerCase{"listSettings",
                   200,
                   kListSettings,
                   false,
                   0,
                   0,
                   0,
                   {"[NvxGm] : The answer's \"gameSettings\" cannot be read: expected an object, "
                    "found an array",
                    failed(200, "", kListSettings)}},
        // One member of the wrong type keeps its default; the handshake still succeeds.
        AnswerCase{"badSettingsMember",
                   200,
                   kBadSettings,
                   true,
                   5,
                   0,
                   0,
                   {"[NvxGm] : The answer's \"gameSettings\" member \"trackProgress\" cannot be read "
                    "(expected a boolean, found an integer); it keeps its default."}},
        // Status first: the body of a 500 is not even read.
        AnswerCase{"status500",
                   500,
                   kWithAbTest,
                   false,
                   0,
                   0,
                   0,
                   {failed(500, "HTTP/1.1 500 Internal Server Error", kWithAbTest)}}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST_F(HubTest, OneWrongTypedSettingKeepsItsDefaultAndEveryOtherIsRead) {
    startHub();
    // The hub starts with local values, so the result shows a merge: the store id has to change
    // from "local.store.id" to "com.server".
    NvxGm::GameSettings() = NuvixGM::Models::NvxGmGameSettings("local.store.id", true, false, false);
    peer->answer("/initialize",
                 R"({"ServerReturnCode":0,"playerId":5,"gameSettings":"{\"legacyMarketingEnabled\":\"yes\",)"
                 R"(\"trackProgress\":true,\"minClientVersion\":\"high\",\"appStoreId\":\"com.server\",)"
                 R"(\"liveTuneEnabled\":true,\"adjustGiftEvent\":7}"})");
    NvxGm::Initialize(config());
    ASSERT_TRUE(handshake());
    ASSERT_TRUE(NvxGm::IsInitialized());
    const auto& settings = NvxGm::GameSettings();
    EXPECT_TRUE(settings.TrackProgress());
    EXPECT_TRUE(settings.LiveTuneEnabled());
    EXPECT_EQ(settings.AppStoreId(), "com.server");
    // The unreadable ones arrive as their fresh defaults and merge as such.
    EXPECT_FALSE(settings.LegacyMarketingEnabled());
    EXPECT_EQ(settings.MinClientVersion(), 0.0f);
    EXPECT_FALSE(settings.AdjustGiftEventToken().has_value());
    const Lines named = linesWith("cannot be read");
    // One line for each unreadable member. ASSERT protects the indexed reads below, and those
    // expect an order that differs from the one in the body, where legacyMarketingEnabled comes
    // first.
    ASSERT_EQ(named.size(), 3u) << ::testing::PrintToString(named);
    EXPECT_NE(named[0].find("\"adjustGiftEvent\""), std::string::npos);
    EXPECT_NE(named[1].find("\"minClientVersion\""), std::string::npos);
    EXPECT_NE(named[2].find("\"legacyMarketingEnabled\" cannot be read (expected a boolean, found a string)"),
              std::string::npos);
}

TEST_F(HubTest, APlayerIdOfZeroIsRetriedLikeAnyFailedHandshake) {
    startHub();
    // The final 1 limits this answer to one request, so the retry meets the peer's usual answer
    // and succeeds.
    peer->answer("/initialize", kPlayerZero, 200, 1);
    NvxGm::Initialize(config());
    ASSERT_TRUE(handshake());
    EXPECT_EQ(NvxGm::Status(), InitializationStatus::Failed);
    EXPECT_TRUE(linesWith("Initialization completed!").empty());
    EXPECT_EQ(NvxGm::LastInitializationFailure(),
              "the tracker's answer is unusable: The answer's \"playerId\" reads as 0, which is no player");
    // The larger limit leaves room for the ten-second wait before the retry. No second Initialize
    // is needed, as the hub retries by itself.
    ASSERT_TRUE(stepUntil([] { return NvxGm::IsInitialized(); }, 5000));
    EXPECT_EQ(peer->hits("/initialize"), 2u);
    // A success clears the reason of the earlier failure.
    EXPECT_EQ(NvxGm::LastInitializationFailure(), "");
}

// Pairs an answer with the exact sentence LastInitializationFailure must return for it.
struct FailureCase {
    const char* name;
    int status;
    const char* body;
    const char* reason;
};

class HandshakeFailureTest : public HubTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HandshakeFailureTest, SaysWhyInWords) {
    const FailureCase& c = GetParam();
    startHub();
    // Before the first attempt the reason is empty, so the text checked at the end stems from this
    // handshake.
    EXPECT_EQ(NvxGm::LastInitializationFailure(), "");
    peer->answer("/initialize", c.body, c.status);
    NvxGm::Initialize(config());
    ASSERT_TRUE(handshake());
    EXPECT_EQ(NvxGm::Status(), InitializationStatus::Failed);
    EXPECT_EQ(NvxGm::LastInitializationFailure(), c.reason);
}

// A return code in the body takes precedence over a 403: codes 3 and 4 have sentences of their
// own, and code 2 falls back to the general one that shows the number. The 500 with an empty body
// is described by its HTTP status instead.
INSTANTIATE_TEST_SUITE_P(
    Reasons, HandshakeFailureTest,
    ::testing::Values(
        FailureCase{"unknownGame", 403, R"({"ServerReturnCode":3})", "the tracker does not know this game"},
        FailureCase{"refusedKey", 403, R"({"ServerReturnCode":4})", "the tracker refused the secret key"},
        FailureCase{"otherCode", 200, R"({"ServerReturnCode":2})",
                    "the tracker refused the handshake (code 2)"},
        FailureCase{"status500", 500, "", "the tracker answered HTTP 500"},
        FailureCase{"notJson", 200, "<html>", "the tracker's answer could not be read"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The peer's address is reused with only its scheme changed: replace(0, 5, "http") swaps the five
// letters of "https" and leaves host and port as they were. The zero hits below then prove that
// the refusal happened before sending, and the refusal takes the normal path to Failed.
TEST_F(HubTest, PlainHttpTrackerIsRefusedBeforeTheKeyLeaves) {
    startHub();
    // Something listens there: had the request gone out, the key would have crossed in clear.
    NvxGm::SetNvxGmTrackerUrl(peer->baseUrl().replace(0, 5, "http"));
    NvxGm::Initialize(config());
    ASSERT_TRUE(handshake());
    EXPECT_EQ(NvxGm::Status(), InitializationStatus::Failed);
    EXPECT_EQ(peer->hits("/initialize"), 0u);
    EXPECT_EQ(NvxGm::LastInitializationFailure(), "no answer from the tracker (Only https URLs are allowed)");
    EXPECT_EQ(linesWith("error: Only https URLs are allowed").size(), 1u);
}

TEST_F(HubTest, NotJsonIsAServerErrorOrAnUnparsableAnswer) {
    startHub();
    // HTML is no JSON, yet it is reported as a server error with code -1 and not with the line
    // "Response CAN NOT be parsed", which GetServerResult uses for an empty or cut-off body, for
    // example.
    peer->answer("/initialize", "<html>busy</html>", 200, 1);
    NvxGm::Initialize(config());
    ASSERT_TRUE(handshake());
    EXPECT_EQ(linesWith("Server Error!"), Lines{"[NvxGmHelper] : Server Error! ServerReturnCode: -1"});
}

TEST_F(HubTest, FailureRetriesTenSecondsLaterAsRetrying) {
    startHub();
    peer->answer("/initialize", kCode3, 200, 1);
    NvxGm::Initialize(config());
    ASSERT_TRUE(handshake());
    // Taken from the engine's clock, which moves with the steps, so the ten seconds do not pass in
    // real time.
    const double failedAt = platform::Time::unscaledTime();
    // Drops the entries of the first attempt, so the list checked below holds the retry alone.
    log.clear();
    // Waits for the retry to begin. Without this, handshake() would accept the old Failed status
    // and return too early.
    ASSERT_TRUE(stepUntil([] { return NvxGm::Status() != InitializationStatus::Failed; }, 5000));
    const double retriedAt = platform::Time::unscaledTime();
    EXPECT_GE(retriedAt - failedAt, 10.0);
    // One step advances the clock by a hundredth of a second, so this allows the retry to be
    // noticed up to about ten steps late.
    EXPECT_LT(retriedAt - failedAt, 10.1);
    ASSERT_TRUE(handshake());
    // A retry first passes through Initializing and then announces that it is a retry, before the
    // answer arrives.
    EXPECT_EQ(statusChanges(), (Lines{"status Initializing", "status RetryingToSolveConnectionProblems",
                                      "Initialized 1", "status Initialized"}));
    EXPECT_EQ(peer->hits("/initialize"), 2u);
}

TEST_F(HubTest, WaitsForAConnectionBeforeAnyRequest) {
    startHub();
    Application::setInternetReachability(platform::NetworkReachability::NotReachable);
    step();  // the watcher's poll notices
    // The call is not lost while the device is offline: the hub waits and goes on by itself once a
    // connection appears, without another Initialize.
    NvxGm::Initialize(config());
    EXPECT_EQ(NvxGm::Status(), InitializationStatus::WaitingToConnectInternet);
    // 300 steps are three seconds of engine time, in which no request may go out.
    step(300);
    EXPECT_EQ(peer->hits("/initialize"), 0u);
    // Carrier data is enough; the hub does not insist on another kind of network.
    Application::setInternetReachability(platform::NetworkReachability::ReachableViaCarrierDataNetwork);
    ASSERT_TRUE(handshake());
    EXPECT_EQ(statusChanges(), (Lines{"status WaitingToConnectInternet", "status Initializing",
                                      "Initialized 1", "status Initialized"}));
}

// The refusal happens before any status change, so the hub stays at NotStarted and is not marked
// as Failed.
TEST_F(HubTest, GameIdZeroIsRefusedWithoutARequest) {
    startHub();
    NvxGm::Initialize(config(0));
    step(100);
    EXPECT_EQ(NvxGm::Status(), InitializationStatus::NotStarted);
    EXPECT_EQ(linesWith("gameId"), Lines{"[NvxGm] : Please change default gameId to a valid value!"});
    EXPECT_EQ(peer->hits("/initialize"), 0u);
}

TEST_F(HubTest, ARefusedConfigurationLeavesThePendingRetryAlone) {
    startHub();
    peer->answer("/initialize", kCode3, 200, 1);
    // Kept in a variable because the test later compares the hub's configuration with this very
    // object by address.
    const auto first = config();
    NvxGm::Initialize(first);
    ASSERT_TRUE(handshake());
    ASSERT_EQ(NvxGm::Status(), InitializationStatus::Failed);
    // Both calls arrive while the retry is pending. Each one logs the game id message, a null
    // configuration included, and neither may replace the first configuration or cancel the retry.
    NvxGm::Initialize(config(0));
    NvxGm::Initialize(nullptr);
    EXPECT_EQ(NvxGm::Config(), first.get());
    EXPECT_EQ(linesWith("gameId").size(), 2u);
    ASSERT_TRUE(stepUntil([] { return NvxGm::IsInitialized(); }, 5000));
    EXPECT_EQ(NvxGm::Config(), first.get());
    // One failed attempt and one retry: the refused calls have added no request.
    EXPECT_EQ(peer->hits("/initialize"), 2u);
}

TEST_F(HubTest, ServerTimeFollowsTheClientClockFromTheHandshake) {
    startHub();
    // Before a handshake there is no server time: ServerTime returns the minimum date, and
    // ServerTimeNow falls back to the device's UTC clock.
    EXPECT_EQ(NvxGm::ServerTime(), platform::DateTime::minValue());
    EXPECT_EQ(NvxGm::ServerTimeNow(), platform::Time::utcNow());
    // 2001-09-09 01:46:40.250 UTC.
    peer->answer("/initialize",
                 R"({"ServerReturnCode":0,"playerId":3,"gameSettings":"{}","serverTime":1000000000250})");
    NvxGm::Initialize(config());
    ASSERT_TRUE(handshake());
    // The serverTime field counts milliseconds since the Unix epoch: 1000000000250 is 1000000000
    // seconds plus 250 ms, hence the last argument.
    const platform::DateTime serverTime = platform::DateTime::fromCivil(2001, 9, 9, 1, 46, 40, 250);
    EXPECT_EQ(NvxGm::ServerTime(), serverTime);
    // Equal to the tick, as no step has moved the clock since the answer was handled.
    EXPECT_EQ(NvxGm::ServerTimeNow(), serverTime);
    // 100 steps make exactly one second, and ServerTimeNow has to advance by the same amount,
    // while ServerTime is the fixed moment taken from the answer.
    step(100);
    EXPECT_EQ((NvxGm::ServerTimeNow() - serverTime).ticks, platform::TimeSpan::fromSeconds(1.0).ticks);
    const auto lines = linesWith("Server Time is set to ");
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 tests for a prefix. The time difference after it depends on the
    // client's clock and is left out of the comparison.
    EXPECT_EQ(lines[0].rfind("[NvxGm] : Server Time is set to 09/09/2001 01:46:40 Time Difference is ", 0),
              0u)
        << lines[0];
}

// A missing serverTime is no error: the handshake succeeds, and both getters behave as they did
// before it.
TEST_F(HubTest, AnswerWithoutServerTimeLeavesTheClockAlone) {
    startHub();
    peer->answer("/initialize", R"({"ServerReturnCode":0,"playerId":3,"gameSettings":"{}"})");
    NvxGm::Initialize(config());
    ASSERT_TRUE(handshake());
    EXPECT_EQ(NvxGm::ServerTime(), platform::DateTime::minValue());
    EXPECT_EQ(NvxGm::ServerTimeNow(), platform::Time::utcNow());
}

TEST_F(HubTest, DeferredActionsRunOnceInSubscriptionOrder) {
    startHub();
    // The two actions use different overloads, one without parameters and one with them, and still
    // have to share a single order.
    Lines order;
    NvxGm::DoAfterInitialized([&] { order.push_back("first"); });
    NvxGm::DoAfterInitialized(
        [&](const NvxGm::Parameters&, NuvixGM::Models::NvxGmGameSettings&) { order.push_back("second"); });
    NvxGm::Initialize(config());
    ASSERT_TRUE(handshake());
    EXPECT_EQ(order, (Lines{"first", "second"}));
    // An action that stayed subscribed would raise this count and could run again on a later
    // event.
    EXPECT_EQ(NvxGm::Initialized().size(), 1u);  // the fixture's own subscriber only
}

// Uses the engine alone, without a tracker. The objects are temporaries that end with their
// statement, so what is checked afterwards is the hub's static state: the second construction must
// leave both the reporting service and the settings untouched.
TEST_F(HubTest, ASecondConstructionIsRefused) {
    startEngine();
    NvxGm{NuvixGM::Models::NvxGmGameSettings("first", true, false, false)};
    NuvixGM::NvxGmReporting* reporting = NvxGm::Reporting();
    // The later comparison would prove nothing if both pointers were null.
    ASSERT_NE(reporting, nullptr);
    NvxGm{NuvixGM::Models::NvxGmGameSettings("second", true, false, false)};
    EXPECT_EQ(NvxGm::Reporting(), reporting);
    EXPECT_EQ(NvxGm::GameSettings().AppStoreId(), "first");
    EXPECT_EQ(linesWith("Already created!"), Lines{"[NvxGm] [NvxGm]: Already created!"});
}

TEST_F(HubTest, StorePageByPlatform) {
    startEngine();
    // On Android the store id is a query parameter and has to be percent-encoded: "a&b=c#d"
    // becomes "a%26b%3Dc%23d", because a raw & or # would end the value early. The Windows editor
    // opens the same page as an iPhone.
    const struct {
        platform::RuntimePlatform platform;
        const char* appStoreId;
        const char* url;
    } cases[] = {
        {platform::RuntimePlatform::Android, "com.studio.skydive",
         "https://play.google.com/store/apps/details?id=com.studio.skydive"},
        {platform::RuntimePlatform::IPhonePlayer, "1234567890", "https://apps.apple.com/app/id1234567890"},
        {platform::RuntimePlatform::WindowsEditor, "1234567890", "https://apps.apple.com/app/id1234567890"},
        {platform::RuntimePlatform::Android, "a&b=c#d",
         "https://play.google.com/store/apps/details?id=a%26b%3Dc%23d"},
    };
    for (const auto& c : cases) {
        Application::setPlatform(c.platform);
        NvxGm::GameSettings() = NuvixGM::Models::NvxGmGameSettings(c.appStoreId, true, false, false);
        NvxGm::OpenStorePage();
        // Calling back() on an empty list is undefined, so the test stops here if no page was
        // opened.
        ASSERT_FALSE(Application::openedUrls().empty());
        // The list grows from case to case, so the newest address is the last one.
        EXPECT_EQ(Application::openedUrls().back(), c.url);
    }
}

}  // namespace
