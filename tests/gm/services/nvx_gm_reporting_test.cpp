/*
 * Exercises the hub's reporting service, which sends sessions, payments, push tokens, A/B
 * membership and the advertising id, against a tracker peer whose answers a test can replace. A
 * test starts the engine or tracker, creates the hub, usually initializes it, triggers a report
 * and then steps frames until a condition holds. Results are read from three places: the requests
 * and sessions the peer recorded, the captured log lines, and the config flags and prefs. A
 * replacement answer has to be queued before the report that should meet it. Nothing moves without
 * stepping, so a check placed directly after a call sees only what that call did synchronously.
 */
#include "gm/services/nvx_gm_reporting.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gm/authorization/nvx_gm_idfa_controller.hpp"
#include "gm/nvx_gm.hpp"
#include "gm/nvx_gm_config.hpp"
#include "gm/nvx_gm_controller_base.hpp"
#include "platform/app/application.hpp"
#include "platform/prefs/prefs.hpp"
#include "runtime/routines/coroutine_controller.hpp"
#include "tests/support/service_test.hpp"

using NuvixGM::IDFAAuthorizationStatus;
using NuvixGM::NvxGm;
using NuvixGM::NvxGmControllerBase;
using NuvixGM::NvxGmIDFAController;
using NuvixGM::NvxGmReporting;
using NuvixGM::Models::AdFormat;
using NuvixGM::Models::ImpressionData;
using NuvixUtils::Decimal;
using NuvixUtils::JsonValue;
using platform::Prefs;
using testsupport::Lines;

namespace {

// The start of a JSON object, left open with a trailing comma. Each expected string appends its
// own fields and the closing brace, and the comparison is on text, so field order matters.
constexpr const char* kCommon = R"({"clientApiVersion":"1","gameId":"7","playerId":"1",)";

class ReportingTest : public testsupport::ServiceTest {
protected:
    // Dereferences the hub's service on each call, so createHub() must have run first.
    NvxGmReporting& reporting() { return *NvxGm::Reporting(); }

    // A hub initialized against a fresh tracker.
    void startInitialized(tracker::GameConfig game = testsupport::testGame()) {
        // The game config has to be complete before this call, because the tracker is started from
        // it and the handshake below runs against that tracker.
        startTrackerAndEngine(std::move(game));
        createHub();
        ASSERT_TRUE(initialize());
    }

    // Lists only requests the tracker itself handled. One that met an answer queued with
    // peer->answer is missing here but still counted by peer->hits, which is why tests with a
    // resend expect 1 row against 2 hits.
    Lines fieldsOf(std::string_view endpoint) const {
        Lines fields;
        for (const auto& row : peer->requests(endpoint)) fields.push_back(row.fieldsJson);
        return fields;
    }

    // Steps frames until no session report is pending and returns false if that does not happen in
    // time, so callers assert on it.
    bool sessionsDelivered() {
        return stepUntil([this] { return reporting().PendingSessionReports() == 0; });
    }

    // Pausing is simulated by raising the static event directly, with true for pause and false for
    // resume. The hub must exist by then, or its reporting service cannot hear it.
    static void pause() { NvxGmControllerBase::PauseStateChanged().raise(true); }
    static void resume() { NvxGmControllerBase::PauseStateChanged().raise(false); }

    // "key count revenue" of every ledger entry, in order.
    Lines ledger() {
        Lines entries;
        for (const auto& [key, data] : reporting().ImpressionDataCollection()) {
            // std::to_string prints six decimals and substr cuts rather than rounds: 0.125 becomes
            // "0.125000" and then "0.12".
            entries.push_back(key + " " + std::to_string(data.WatchCount()) + " " +
                              std::to_string(data.AdRevenue()).substr(0, 4));
        }
        return entries;
    }
};

// --- ad ledger ------------------------------------------------------------------

TEST_F(ReportingTest, WatchedAdsCountPerFormatAndFillTheLedger) {
    // No tracker and no handshake: watched ads are counted locally, so the engine and a hub are
    // enough.
    startEngine();
    createHub();
    reporting().SaveAdWatched(AdFormat::Banner);
    reporting().SaveAdWatched(AdFormat::Banner);
    reporting().SaveAdWatched(AdFormat::Interstitial);
    reporting().SaveAdWatched(AdFormat::RewardedVideo);
    reporting().SaveAdWatched(AdFormat::None);
    reporting().SaveAdWatched(AdFormat::Native);
    // A format-only call has no network, so its ledger key starts with "NaN"; Interstitial is
    // keyed as "Fullscreen". Entries keep the order in which they were first added, not
    // alphabetical order, as the expected list shows.
    EXPECT_EQ(reporting().BannerCountInCurrentSession(), 2);
    EXPECT_EQ(reporting().InterstitialCountInCurrentSession(), 1);
    EXPECT_EQ(reporting().RewardedCountInCurrentSession(), 1);
    // None and Native have no format name and no counter: both land in "NaN_".
    EXPECT_EQ(ledger(), (Lines{"NaN_Banner 2 0.00", "NaN_Fullscreen 1 0.00", "NaN_Rewarded Video 1 0.00",
                               "NaN_ 2 0.00"}));
    // One line per call, six in total, although the calls fill only four ledger entries.
    EXPECT_EQ(linesWith("Ad Watch is count").size(), 6u);
}

TEST_F(ReportingTest, ImpressionsOfOneNetworkAndFormatMergeKeepingTheFirstDescription) {
    startEngine();
    createHub();
    // The key is network plus format; ad group and version are not part of it. The first two
    // records therefore merge to count 1 + 1 = 2 and revenue 0.5 + 0.25 = 0.75, while the Banner
    // record opens a second entry. These fractions are exact in binary, so the sums need no
    // tolerance.
    reporting().SaveAdWatched(ImpressionData("applovin", "groupA", "Rewarded", 1, 0.5f, "11.2"));
    reporting().SaveAdWatched(ImpressionData("applovin", "groupB", "Rewarded", 1, 0.25f, "12.0"));
    reporting().SaveAdWatched(ImpressionData("applovin", "groupA", "Banner", 3, 0.125f, "11.2"));
    EXPECT_EQ(ledger(), (Lines{"applovin_Rewarded 2 0.75", "applovin_Banner 3 0.12"}));
    // The merged entry comes first because the ledger keeps insertion order. It still shows groupA
    // and 11.2 from the first record, not groupB and 12.0 from the second.
    const ImpressionData& merged = reporting().ImpressionDataCollection().begin()->second;
    EXPECT_EQ(merged.AdGroupType(), "groupA");
    EXPECT_EQ(merged.MopubSdkVersion(), "11.2");
    EXPECT_EQ(reporting().BannerCountInCurrentSession(), 0);  // records never touch the counters
}

// --- sessions -------------------------------------------------------------------

struct SessionCase {
    const char* name;
    // Chooses the form of the report: true sends the three per-format counters, false sends the
    // ledger as one JSON string.
    bool legacyMarketing;
    const char* fields;  // after the common fields and the player id
};

class SessionReportTest : public ReportingTest, public ::testing::WithParamInterface<SessionCase> {};

TEST_P(SessionReportTest, EachPauseReportsTheTimeSinceInitializationOrTheLastResume) {
    const SessionCase& c = GetParam();
    tracker::GameConfig game = testsupport::testGame();
    // Set before the tracker starts, since the hub gets its game settings from there.
    game.gameSettings["legacyMarketingEnabled"] = c.legacyMarketing;
    startInitialized(std::move(game));
    reporting().SaveAdWatched(AdFormat::Banner);
    reporting().SaveAdWatched(AdFormat::Banner);
    reporting().SaveAdWatched(AdFormat::Interstitial);
    // A full record goes into the ledger only. The log and the legacy fields below therefore show
    // 0 rewarded ads, while the ledger form carries this entry.
    reporting().SaveAdWatched(ImpressionData("applovin", "groupA", "Rewarded", 1, 0.25f, "11.2"));
    stepSeconds(5);
    pause();
    // Checked before any frame is stepped: the pause itself empties the counters and the ledger.
    // The values to send must have been taken by then, as the request checked below still carries
    // them.
    EXPECT_EQ(reporting().BannerCountInCurrentSession(), 0);
    EXPECT_TRUE(reporting().ImpressionDataCollection().empty());
    ASSERT_TRUE(sessionsDelivered());
    EXPECT_EQ(fieldsOf("/updateSession"), Lines{std::string(kCommon) + c.fields});
    EXPECT_EQ(linesWith("Session report"), Lines{"[DEBUG] [NvxGm] : Session report Duration: 5\nBanner "
                                                 "Count: 2\nInterstitial Count: 1\nRewarded Count: 0"});
    EXPECT_EQ(linesWith("Paused,"), Lines{"[DEBUG] [NvxGm] : Paused,\nTimeBeforePause: 5"});

    // Half a second rounds to 0: nothing is sent and the ad rolls into the next session.
    resume();
    // This banner is the one that must survive the short session: the count is still 1 after the
    // failed pause, and it is reported with the next session.
    reporting().SaveAdWatched(AdFormat::Banner);
    step(8);
    pause();
    EXPECT_EQ(linesWith("Duration can NOT"), Lines{"[NvxGm] : Duration can NOT be lower than 1!"});
    EXPECT_EQ(reporting().BannerCountInCurrentSession(), 1);
    resume();
    stepSeconds(2);
    pause();
    ASSERT_TRUE(sessionsDelivered());
    const auto sessions = peer->store().sessions();
    ASSERT_EQ(sessions.size(), 2u);
    // Measured from the last resume. Counting from initialization would give more than 7, as five
    // seconds had already passed before the first pause.
    EXPECT_EQ(sessions[1].session.duration, 2);
    if (c.legacyMarketing) {
        // Only the banner carried over from the short session; the two of the first session were
        // cleared when it was reported.
        EXPECT_EQ(sessions[1].session.bannerWatched, 1);
    } else {
        // The same carried-over banner in ledger form, with c at 1 rather than 3. The store holds
        // the decoded string, so the quotes are not escaped here as they are in the request.
        EXPECT_EQ(sessions[1].session.impressionData,
                  R"({"impressionDataList":[{"n":"NaN","g":"","f":"Banner","c":1,"r":0.0,"v":""}]})");
    }
}

// Both cases describe the same watched ads. In the second, the ledger is JSON inside a JSON string
// field, hence the backslashes, and its entries follow the order in which they were first watched.
// Numbers in the outer object are sent as quoted text.
INSTANTIATE_TEST_SUITE_P(
    Modes, SessionReportTest,
    ::testing::Values(
        SessionCase{"legacyCounters", true,
                    R"("duration":"5","rewardedWatched":"0","interstitialWatched":"1","bannerWatched":"2"})"},
        SessionCase{
            "impressionLedger", false,
            R"("duration":"5","impressionData":"{\"impressionDataList\":[)"
            R"({\"n\":\"NaN\",\"g\":\"\",\"f\":\"Banner\",\"c\":2,\"r\":0.0,\"v\":\"\"},)"
            R"({\"n\":\"NaN\",\"g\":\"\",\"f\":\"Fullscreen\",\"c\":1,\"r\":0.0,\"v\":\"\"},)"
            R"({\"n\":\"applovin\",\"g\":\"groupA\",\"f\":\"Rewarded\",\"c\":1,\"r\":0.25,\"v\":\"11.2\"}]}"})"}),
    [](const ::testing::TestParamInfo<SessionCase>& info) { return std::string(info.param.name); });

TEST_F(ReportingTest, SessionReportsTheTrackerDidNotTakeAreResentWithoutHoldingOthersBack) {
    startInitialized();
    // The last argument limits the replacement to one request, so later session reports reach the
    // tracker normally.
    peer->answer("/updateSession", R"({"ServerReturnCode":-1})", 500, 1);
    stepSeconds(3);
    pause();
    ASSERT_TRUE(stepUntil([this] { return !linesWith("Session report FAILED!").empty(); }));
    // The failed report still counts as pending while it waits for its resend.
    EXPECT_EQ(reporting().PendingSessionReports(), 1);
    resume();
    stepSeconds(2);
    pause();  // goes at once, while the first waits to be resent
    // The tracker stores before it answers: wait for the answer to reach the client too.
    ASSERT_TRUE(stepUntil(
        [this] { return peer->store().sessions().size() == 1 && reporting().PendingSessionReports() == 1; }));
    // The later, 2-second session is stored first: it overtook the 3-second one, which arrives
    // second and is checked at index 1 below.
    EXPECT_EQ(peer->store().sessions()[0].session.duration, 2);

    ASSERT_TRUE(sessionsDelivered());
    const auto sessions = peer->store().sessions();
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[1].session.duration, 3);
    const std::string failure = linesWith("Session report FAILED!")[0];
    // rfind with position 0 tests for a prefix, so the rest of the message, which varies, is left
    // unchecked.
    EXPECT_EQ(failure.rfind("[NvxGm] : Session report FAILED! Retrying...\nresponseCode: 500\n", 0), 0u)
        << failure;
    EXPECT_EQ(linesWith("Session report FAILED!").size(), 1u);
    // Three requests for two stored sessions: the failed first attempt, the second session, and
    // the resend.
    EXPECT_EQ(peer->hits("/updateSession"), 3u);
}

// --- payments -------------------------------------------------------------------

struct PaymentCase {
    const char* name;
    bool isSubscription;
    bool userInitiated;
    // With nullopt the field is left out of the request altogether, while the log line keeps its
    // label with nothing after it. The same goes for the currency.
    std::optional<const char*> price;
    std::optional<const char*> currency;
    const char* fields;
    const char* debugLine;
};

class PaymentTest : public ReportingTest, public ::testing::WithParamInterface<PaymentCase> {};

TEST_P(PaymentTest, SendsThePriceWithItsOwnScaleAndOnlyTheGivenFields) {
    const PaymentCase& c = GetParam();
    startTrackerAndEngine();
    createHub();
    std::vector<std::string> heard;
    std::optional<Decimal> price;
    // Parsed from text so that the scale is kept: "4.990" must go out as 4.990, not 4.99.
    if (c.price) price = Decimal::Parse(*c.price);
    std::optional<std::string> currency;
    if (c.currency) currency = *c.currency;
    // Before the handshake: it waits for it.
    reporting().Payment(c.isSubscription, std::string("receipt-1"), c.userInitiated, price, currency,
                        [&](bool success, const JsonValue& result) {
                            // The fallback -9 stands for an answer without a readable code, so
                            // "true 0" shows that the tracker's own 0 reached the callback.
                            heard.push_back((success ? "true " : "false ") +
                                            std::to_string(result["ServerReturnCode"].asInt(-9)));
                        });
    // A payment waiting for the handshake does not count as in progress; it does once the hub is
    // initialized. The wait below relies on that, since it would otherwise end before the payment
    // was made.
    EXPECT_FALSE(reporting().IsPaymentInProgress());
    ASSERT_TRUE(initialize());
    EXPECT_TRUE(reporting().IsPaymentInProgress());
    ASSERT_TRUE(stepUntil([this] { return !reporting().IsPaymentInProgress(); }));
    EXPECT_EQ(heard, Lines{"true 0"});
    EXPECT_EQ(fieldsOf("/payment"), Lines{std::string(kCommon) + c.fields});
    EXPECT_EQ(linesWith("Payment:"), Lines{std::string("[DEBUG] [NvxGm] : ") + c.debugLine});
    EXPECT_EQ(linesWith("Payment APPROVED!"), Lines{"[NvxGm] : Payment APPROVED!"});
}

// The flags go out as "0" or "1" but are logged as False or True, and userInitiated is logged as
// IsNewPayment. The three cases cover a price alone, a price with its currency, and neither.
INSTANTIATE_TEST_SUITE_P(
    Payments, PaymentTest,
    ::testing::Values(
        PaymentCase{"priceWithoutCurrency", false, true, "0.99", std::nullopt,
                    R"("isSubscription":"0","receipt":"receipt-1","price":"0.99","userInitiated":"1"})",
                    "Payment:\nIsSubscription: False\nPrice: 0.99\nCurrency: \nIsNewPayment: True\nReceipt: "
                    "receipt-1"},
        PaymentCase{
            "scaleKept", true, false, "4.990", "USD",
            R"("isSubscription":"1","receipt":"receipt-1","price":"4.990","currency":"USD","userInitiated":"0"})",
            "Payment:\nIsSubscription: True\nPrice: 4.990\nCurrency: USD\nIsNewPayment: False\nReceipt: "
            "receipt-1"},
        PaymentCase{
            "neither", false, false, std::nullopt, std::nullopt,
            R"("isSubscription":"0","receipt":"receipt-1","userInitiated":"0"})",
            "Payment:\nIsSubscription: False\nPrice: \nCurrency: \nIsNewPayment: False\nReceipt: receipt-1"}),
    [](const ::testing::TestParamInfo<PaymentCase>& info) { return std::string(info.param.name); });

TEST_F(ReportingTest, PaymentFailuresReachTheCallback) {
    startInitialized();
    Lines heard;
    // Builds a callback that labels its entry, so the order of heard shows which payment was
    // answered first. "none" means no result at all, and -9 a result without a readable code.
    const auto record = [&heard](const char* what) {
        return [&heard, what](bool success, const JsonValue& result) {
            heard.push_back(
                std::string(what) + (success ? " true " : " false ") +
                (result.isNone() ? "none" : std::to_string(result["ServerReturnCode"].asInt(-9))));
        };
    };
    reporting().Payment(false, std::string(), true, std::nullopt, std::nullopt, record("empty"));
    reporting().Payment(false, std::nullopt, true, std::nullopt, std::nullopt, record("missing"));
    // No frame has been stepped yet: a receipt that is empty or missing is turned down inside the
    // call, without a request.
    EXPECT_EQ(heard, (Lines{"empty false none", "missing false none"}));
    EXPECT_EQ(linesWith("Receipt is EMPTY!"), Lines(2, "[NvxGm] : Receipt is EMPTY!"));

    // The body is not JSON, so the callback gets no result, and the raw text appears as errorCode
    // in the log line.
    peer->answer("/payment", "busy", 503, 1);
    reporting().Payment(false, std::string("r-1"), true, std::nullopt, std::nullopt, record("503"));
    // One at a time: the second hears at once that it was not made.
    reporting().Payment(false, std::string("r-2"), true, std::nullopt, std::nullopt, record("second"));
    EXPECT_TRUE(reporting().IsPaymentInProgress());
    ASSERT_TRUE(stepUntil([this] { return !reporting().IsPaymentInProgress(); }));
    EXPECT_EQ(linesWith("REJECTED"), Lines{"[NvxGm] : Payment REJECTED! responseCode: 503 errorCode: busy"});

    // HTTP status 200 alone does not approve a payment: the code 5 in the body makes it fail.
    // Unlike the 503, this answer is passed on to the callback, giving "refused false 5".
    peer->answer("/payment", R"({"ServerReturnCode":5,"message":"invalid"})", 200, 1);
    reporting().Payment(false, std::string("r-3"), true, std::nullopt, std::nullopt, record("refused"));
    ASSERT_TRUE(stepUntil([this] { return !reporting().IsPaymentInProgress(); }));
    // "second" comes before "503" although it was requested later, because it is turned down
    // inside the call while the first still waits for its answer.
    EXPECT_EQ(heard, (Lines{"empty false none", "missing false none", "second false none", "503 false none",
                            "refused false 5"}));
    EXPECT_TRUE(peer->requests("/payment").empty());  // none of them was taken
    // Each replacement answer served a single request, so a resent payment would have been
    // accepted and logged here.
    EXPECT_EQ(linesWith("Payment APPROVED!"), Lines{});
}

// --- push token -----------------------------------------------------------------

TEST_F(ReportingTest, PushTokenIsSentOncePerInstallAfterTheHandshake) {
    startTrackerAndEngine();
    createHub();
    // Called before the handshake: the line with both ids is logged at once, but the request waits
    // until the hub is initialized. Only the token is sent, as the expected fields below show.
    reporting().UpdatePushToken(std::string("token-1"), std::string("signal-1"));
    EXPECT_EQ(linesWith("OneSignalId"),
              Lines{"[DEBUG] [NvxGm] [UpdatePushToken]: Token: token-1, OneSignalId: signal-1"});
    ASSERT_TRUE(initialize());
    ASSERT_TRUE(stepUntil([] { return NvxGm::Config()->IsPushTokenSent(); }));
    // The flag is written to prefs as well as held in the config, which is what lets it outlast a
    // run.
    EXPECT_EQ(Prefs::getInt(NuvixGM::NvxGmConfig::IsPushTokenSentKey), 1);
    EXPECT_EQ(linesWith("Push Token is updated successfully").size(), 1u);

    // A different token is skipped too: the sent flag decides, not a comparison of values.
    reporting().UpdatePushToken(std::string("token-2"));
    step(3);
    EXPECT_EQ(linesWith("ALREADY"), Lines{"[NvxGm] [UpdatePushTokenRoutine]: PushToken is ALREADY updated!"});
    EXPECT_EQ(fieldsOf("/updatePlayerPushAttributes"),
              Lines{std::string(kCommon) + R"("pushToken":"token-1"})"});
    EXPECT_EQ(peer->store().player(1)->pushToken, "token-1");
}

TEST_F(ReportingTest, RejectedPushTokenIsRetriedAndAnEmptyOneIsNot) {
    startInitialized();
    reporting().UpdatePushToken(std::string());
    // The error is logged by the routine rather than the call, so a few frames must run first.
    // That nothing was sent follows from the 2 hits at the end, both made by "token-1".
    step(3);
    EXPECT_EQ(errors(), Lines{"[NvxGm] : Push token can NOT be empty"});

    peer->answer("/updatePlayerPushAttributes", R"({"ServerReturnCode":-1})", 500, 1);
    reporting().UpdatePushToken(std::string("token-1"));
    ASSERT_TRUE(stepUntil([this] { return !linesWith("Push Attributes Update FAILED!").empty(); }));
    const std::string failure = linesWith("Push Attributes Update FAILED!")[0];
    EXPECT_EQ(failure.rfind("[NvxGm] : Push Attributes Update FAILED!\nresponseCode: 500\nerror: ", 0), 0u)
        << failure;
    EXPECT_NE(failure.find("\ntext: {\"ServerReturnCode\":-1}"), std::string::npos) << failure;
    // The limit is in frames. Twenty seconds leave room for the wait before the resend.
    ASSERT_TRUE(stepUntil([] { return NvxGm::Config()->IsPushTokenSent(); }, 20 * kFramesPerSecond));
    EXPECT_EQ(fieldsOf("/updatePlayerPushAttributes").size(), 1u);
    EXPECT_EQ(peer->hits("/updatePlayerPushAttributes"), 2u);
}

// From the call that makes a report to its last answer, the wait before a resend included,
// the hub never says that every report was delivered: a routine's body first runs a frame
// after the call, and a resend's routine a frame after its timer.
TEST_F(ReportingTest, EveryReportIsUndeliveredFromTheCallThatMakesItToItsAnswer) {
    startInitialized();
    // Starts from a settled hub, so that the first false below can only come from the report just
    // made.
    ASSERT_TRUE(stepUntil([] { return NvxGm::AllDelivered(); }));
    const struct {
        const char* endpoint;
        std::function<void()> make;
        std::uint64_t attempts;  // the first is answered "try again" where there are two
    } reports[] = {
        {"/updateSession",
         [this] {
             stepSeconds(2);  // a session of at least a second
             pause();
             resume();
         },
         2},
        {"/payment",
         [this] {
             reporting().Payment(false, std::string("receipt-1"), true, NuvixUtils::Decimal::Parse("0.99"),
                                 std::string("USD"));
         },
         1},
        {"/updatePlayerPushAttributes", [this] { reporting().UpdatePushToken(std::string("token-1")); }, 2},
        {"/updatePlayerAbTestAttributes", [this] { reporting().UpdateAbTestAttributes(7, 2, {}); }, 1},
    };
    for (const auto& report : reports) {
        // Queued before the report is made. The single 500 forces one resend, so the hub has to
        // stay undelivered through the wait as well.
        if (report.attempts == 2) peer->answer(report.endpoint, R"({"ServerReturnCode":-1})", 500, 1);
        report.make();
        // No frame is stepped between the call and this check, so the report must be counted in
        // the call itself and not when its routine starts.
        EXPECT_FALSE(NvxGm::AllDelivered()) << report.endpoint;
        ASSERT_TRUE(stepUntil([] { return NvxGm::AllDelivered(); }, 30 * kFramesPerSecond))
            << report.endpoint;
        EXPECT_EQ(peer->hits(report.endpoint), report.attempts) << report.endpoint;
    }
}

// --- A/B test -------------------------------------------------------------------

TEST_F(ReportingTest, AbTestMembershipIsSentAtOnceAndOnlyAnAcceptedAnswerCountsAsSuccess) {
    startTrackerAndEngine();
    createHub();
    Lines heard;
    const auto record = [&heard](bool success) { heard.push_back(success ? "true" : "false"); };
    // Unlike a payment or a push token, this does not wait for the handshake: it fails with an
    // error, and the callback hears false.
    reporting().UpdateAbTestAttributes(7, 2, record);  // the hub is not initialized yet
    step(3);
    EXPECT_EQ(errors(), Lines{"[NvxGm] [UpdateAbTestAttributesCoroutine]: Nuvix GM is NOT initialized yet!"});
    ASSERT_TRUE(initialize());

    reporting().UpdateAbTestAttributes(7, 2, record);
    // Two entries, because the refused call before the handshake already added the first.
    ASSERT_TRUE(stepUntil([&heard] { return heard.size() == 2; }));
    EXPECT_EQ(fieldsOf("/updatePlayerAbTestAttributes"),
              Lines{std::string(kCommon) + R"("abTestId":"7","abTestGroup":"2"})"});
    EXPECT_EQ(linesWith("AB Test Attributes is updated successfully").size(), 1u);

    // Code 6 under HTTP status 200 still counts as a failure.
    peer->answer("/updatePlayerAbTestAttributes", R"({"ServerReturnCode":6})", 200, 1);
    reporting().UpdateAbTestAttributes(8, 1, record);
    ASSERT_TRUE(stepUntil([&heard] { return heard.size() == 3; }));
    EXPECT_EQ(heard, (Lines{"false", "true", "false"}));
    EXPECT_EQ(linesWith("AB Test update FAILED!"), Lines{"[NvxGm] : AB Test update FAILED!"});
}

// --- advertising identifier -----------------------------------------------------

class AdvertisingIdTest : public ReportingTest {
protected:
    // The tracking prompt is undecided when the hub is made, so the service follows its answer.
    void startUndecided() {
        startTrackerAndEngine();
        // Written through the reference the accessor returns, and before createHub(), so that the
        // service subscribes to the answer.
        NvxGmIDFAController::IDFAAuthorizationStatus() = IDFAAuthorizationStatus::NotDetermined;
        createHub();
    }
    static void answer(IDFAAuthorizationStatus status) {
        // Raises the event only; the stored status stays at NotDetermined.
        NvxGmIDFAController::AuthorizationStatusChanged().raise(status);
    }
    bool advertisingIdSent() {
        return stepUntil([] { return NvxGm::Config()->IsAdvertisingIdUpdated(); }, 400);
    }
};

TEST_F(AdvertisingIdTest, AuthorizedAnswerSendsItOnceAndUnsubscribes) {
    startUndecided();
    ASSERT_TRUE(initialize());
    // Set after the handshake, which therefore cannot have carried the id, so a separate request
    // is needed.
    NvxGm::Config()->AdvertisingId = "ad-id-1";
    answer(IDFAAuthorizationStatus::Authorized);
    ASSERT_TRUE(advertisingIdSent());
    EXPECT_EQ(fieldsOf("/updatePlayerAdvertiserId"),
              Lines{std::string(kCommon) + R"("advertiserId":"ad-id-1"})"});
    EXPECT_EQ(Prefs::getInt(NuvixGM::NvxGmConfig::AdvertisingIdUpdatedKey), 1);
    answer(IDFAAuthorizationStatus::Authorized);  // no longer heard
    step(5);
    EXPECT_EQ(peer->hits("/updatePlayerAdvertiserId"), 1u);
    // The subscription is gone after one answer, so the second Authorized above finds no listener.
    EXPECT_EQ(NvxGmIDFAController::AuthorizationStatusChanged().size(), 0u);
}

TEST_F(AdvertisingIdTest, BeforeTheHandshakeItWaitsForItAndAnIdTheHandshakeCarriedIsNotSentAgain) {
    startUndecided();
    // Here the platform supplies the id, so the handshake itself can carry it.
    platform::Application::setAdvertisingIdAnswer({"ad-id-2", true, ""});
    NvxGm::Initialize(
        std::make_shared<NuvixGM::NvxGmConfig>(testsupport::kGameId, std::string(testsupport::kSecretKey)));
    // Raised before any frame has run, so the report finds the hub uninitialized. It logs that
    // once, waits, and then sees that the handshake has already delivered the id.
    answer(IDFAAuthorizationStatus::Authorized);
    ASSERT_TRUE(stepUntil([] { return NvxGm::IsInitialized(); }));
    step(3);
    EXPECT_EQ(errors(), Lines{"[NvxGm] [ReportAdvertisingIdCoroutine]: Nuvix GM is NOT initialized yet!"});
    EXPECT_EQ(linesWith("ALREADY Sent"), Lines{"[NvxGm] : Advertising Id is ALREADY Sent!"});
    // The first recorded request is the handshake, and it must contain the id.
    EXPECT_NE(peer->store().requests()[0].fieldsJson.find(R"("advertiserId":"ad-id-2")"), std::string::npos);
    EXPECT_EQ(peer->hits("/updatePlayerAdvertiserId"), 0u);
}

struct QuietCase {
    const char* name;
    IDFAAuthorizationStatus status;
    // With nullopt the test leaves the config's id untouched.
    std::optional<const char*> advertisingId;
    bool alreadySent;
    Lines lines;  // everything the hub's services logged after the answer
};

class QuietAdvertisingIdTest : public AdvertisingIdTest, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(QuietAdvertisingIdTest, NothingIsSent) {
    const QuietCase& c = GetParam();
    startUndecided();
    ASSERT_TRUE(initialize());
    if (c.advertisingId) NvxGm::Config()->AdvertisingId = *c.advertisingId;
    NvxGm::Config()->SetIsAdvertisingIdUpdated(c.alreadySent);
    // Drops the startup lines, so the comparison below covers only what followed the answer.
    console.clear();
    answer(c.status);
    step(5);
    EXPECT_EQ(peer->hits("/updatePlayerAdvertiserId"), 0u);
    // The tuner measures meanwhile and logs under its own name.
    EXPECT_EQ(linesWith("[NvxGm] "), c.lines);
    EXPECT_EQ(NvxGmIDFAController::AuthorizationStatusChanged().size(),
              0u);  // heard once, whatever it said
}

// Denied, a zero id and a missing id all end silently; only an id already sent leaves a line.
// ZeroAdvertisingId is treated like having no id, even when tracking is authorized.
INSTANTIATE_TEST_SUITE_P(
    Quiet, QuietAdvertisingIdTest,
    ::testing::Values(QuietCase{"denied", IDFAAuthorizationStatus::Denied, "ad-id-3", false, {}},
                      QuietCase{"zeroId",
                                IDFAAuthorizationStatus::Authorized,
                                NuvixGM::NvxGmConfig::ZeroAdvertisingId,
                                false,
                                {}},
                      QuietCase{"noId", IDFAAuthorizationStatus::Authorized, std::nullopt, false, {}},
                      QuietCase{"alreadySent",
                                IDFAAuthorizationStatus::Authorized,
                                "ad-id-3",
                                true,
                                {"[NvxGm] : Advertising Id is ALREADY Sent!"}}),
    [](const ::testing::TestParamInfo<QuietCase>& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    int status;
    // Served once in place of the tracker's own answer. Whether the report is resent depends on
    // the code in this body, not on the HTTP status.
    const char* body;
    bool resent;  // no answer, no readable code or -1: sent again 10 s later
};

class AdvertisingIdAnswerTest : public AdvertisingIdTest,
                                public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(AdvertisingIdAnswerTest, OnlyAnAnswerThatConfirmsNothingIsResent) {
    const RefusalCase& c = GetParam();
    startUndecided();
    ASSERT_TRUE(initialize());
    peer->answer("/updatePlayerAdvertiserId", c.body, c.status, 1);
    NvxGm::Config()->AdvertisingId = "ad-id-4";
    answer(IDFAAuthorizationStatus::Authorized);
    // Waits for either line, since a case ends in a retry or in a refusal and a wait for one of
    // them would time out in the other.
    ASSERT_TRUE(stepUntil([this] {
        return !linesWith("could NOT be updated").empty() || !linesWith("REFUSED by the tracker").empty();
    }));
    EXPECT_FALSE(NvxGm::Config()->IsAdvertisingIdUpdated());
    if (!c.resent) {
        EXPECT_TRUE(NvxGm::Reporting()->AllDelivered());
        // Refused for good: logged once, not asked again this run (the next launch asks again).
        EXPECT_TRUE(linesWith("could NOT be updated").empty());
        EXPECT_EQ(linesWith("REFUSED by the tracker").size(), 1u);
        // Well past the 10-second wait, so a resend would have shown up as a second hit.
        stepSeconds(25);
        EXPECT_EQ(peer->hits("/updatePlayerAdvertiserId"), 1u);
        EXPECT_FALSE(NvxGm::Config()->IsAdvertisingIdUpdated());
        EXPECT_EQ(linesWith("REFUSED by the tracker").size(), 1u);
        return;
    }
    EXPECT_EQ(linesWith("could NOT be updated"),
              Lines{"[NvxGm] : Player Advertising Id could NOT be updated! Retrying..."});
    EXPECT_FALSE(NvxGm::Reporting()->AllDelivered());
    // The replacement served one request, so the resend meets the tracker itself and is accepted.
    ASSERT_TRUE(stepUntil([] { return NvxGm::Config()->IsAdvertisingIdUpdated(); }, 20 * kFramesPerSecond));
    EXPECT_EQ(peer->hits("/updatePlayerAdvertiserId"), 2u);
    EXPECT_EQ(fieldsOf("/updatePlayerAdvertiserId").size(), 1u);
    EXPECT_TRUE(NvxGm::Reporting()->AllDelivered());
}

// Only the tracker's refusals, codes 1 to 7, stop a report for the run; any other answer
// that is not an acceptance is worth another try.
const RefusalCase kRefusalCases[] = {
    {"refusedWith200", 200, R"({"ServerReturnCode":5})", false},
    {"unknownPlayer", 400, R"({"ServerReturnCode":6})", false},
    {"wrongKey", 403, R"({"ServerReturnCode":4})", false},
    {"lowestRefusal", 200, R"({"ServerReturnCode":1})", false},
    {"highestRefusal", 400, R"({"ServerReturnCode":7})", false},
    {"acceptedWith500", 500, R"({"ServerReturnCode":0})", true},
    {"codeAboveTheRefusals", 200, R"({"ServerReturnCode":8})", true},
    {"minusTwo", 200, R"({"ServerReturnCode":-2})", true},
    {"tryAgain", 500, R"({"ServerReturnCode":-1})", true},
    {"noCode", 200, R"({"ok":true})", true},
    {"notJson", 502, "Bad Gateway", true},
};

// Examples from the table: code 5 stops the report even with status 200, while code 0 with status
// 500 is not taken as acceptance and is resent. Codes 8 and -2 lie just outside the refusals or
// below them and are resent too. The case names become test names, so they must be unique and free
// of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Answers, AdvertisingIdAnswerTest, ::testing::ValuesIn(kRefusalCases),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

class PushTokenAnswerTest : public ReportingTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PushTokenAnswerTest, OnlyTheTrackersRefusalsStopItForTheRun) {
    const RefusalCase& c = GetParam();
    startInitialized();
    peer->answer("/updatePlayerPushAttributes", c.body, c.status, 1);
    reporting().UpdatePushToken(std::string("token-3"));
    // For push tokens this line is logged for refusals and retries alike, so one wait serves both.
    // The advertising id logs its own failure line only when it will retry.
    ASSERT_TRUE(stepUntil([this] { return !linesWith("Push Attributes Update FAILED!").empty(); }));
    if (!c.resent) {
        stepSeconds(25);
        EXPECT_EQ(peer->hits("/updatePlayerPushAttributes"), 1u);
        EXPECT_FALSE(NvxGm::Config()->IsPushTokenSent());
        EXPECT_EQ(linesWith("REFUSED by the tracker").size(), 1u);
        // A refused report is finished for this run and no longer counts as undelivered, although
        // the sent flag stays false.
        EXPECT_TRUE(reporting().AllDelivered());
        return;
    }
    EXPECT_EQ(linesWith("REFUSED by the tracker"), Lines{});
    EXPECT_FALSE(reporting().AllDelivered());
    ASSERT_TRUE(stepUntil([] { return NvxGm::Config()->IsPushTokenSent(); }, 20 * kFramesPerSecond));
    EXPECT_EQ(peer->hits("/updatePlayerPushAttributes"), 2u);
    EXPECT_TRUE(reporting().AllDelivered());
}

INSTANTIATE_TEST_SUITE_P(Answers, PushTokenAnswerTest, ::testing::ValuesIn(kRefusalCases),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ReportingTest, ARefusedPushTokenIsNotResentThisRun) {
    startInitialized();
    peer->answer("/updatePlayerPushAttributes", R"({"ServerReturnCode":4})", 403, 1);
    reporting().UpdatePushToken(std::string("token-2"));
    // Waits for the refusal itself, then lets 25 seconds pass to show that neither log line
    // repeats and no second request is made.
    ASSERT_TRUE(stepUntil([this] { return !linesWith("REFUSED by the tracker").empty(); }));
    stepSeconds(25);
    EXPECT_EQ(peer->hits("/updatePlayerPushAttributes"), 1u);
    EXPECT_FALSE(NvxGm::Config()->IsPushTokenSent());
    EXPECT_EQ(linesWith("Push Attributes Update FAILED!").size(), 1u);
    EXPECT_EQ(linesWith("REFUSED by the tracker").size(), 1u);
    EXPECT_TRUE(reporting().AllDelivered());
}

// Driven by a handshake answer raised by hand, without a tracker.
using ReportingStartupTest = testsupport::ServiceTest;

TEST_F(ReportingStartupTest, TheSessionStartsWithTheHub) {
    startEngine();
    createHub();
    ASSERT_NE(NvxGm::Reporting(), nullptr);
    // Creating the hub does not start a session; the handshake answer does.
    EXPECT_FALSE(console.contains("Initial session date set!"));
    // An answer with no settings at all is enough to start the session, and the line must appear
    // exactly once.
    initializeWith("{}");
    EXPECT_EQ(console.count("[DEBUG] [NvxGm] : Initial session date set!"), 1u);
}

}  // namespace
