/*
 * Turns sessions, purchases, the push token, A/B-test membership and the advertising id into form
 * posts to the tracker, each followed by a coroutine that judges the answer. Ads gather in
 * counters and a ledger until a pause turns them into one session report and empties both. Most
 * entry points wait for hub initialization before they start a routine, and callbacks that may run
 * later hold an ObjectRef rather than a bare pointer. Session reports loop in their own routine
 * until taken; the push token and advertising id end theirs and start again from a timer; payments
 * and A/B updates get one attempt. Counts of open routines plus the timer keys tell whether
 * anything is still undelivered.
 */
#include "gm/services/nvx_gm_reporting.hpp"

#include <memory>
#include <utility>

#include "gm/authorization/nvx_gm_idfa_controller.hpp"
#include "gm/invariant_culture.hpp"
#include "gm/models/impression_data_container.hpp"
#include "gm/nvx_gm.hpp"
#include "gm/nvx_gm_config.hpp"
#include "gm/nvx_gm_controller_base.hpp"
#include "gm/idempotency_key.hpp"
#include "gm/nvx_gm_helper.hpp"
#include "gm/resend_timer.hpp"
#include "gm/services/whole_seconds.hpp"
#include "gm/value_conversion.hpp"
#include "platform/net/http_request.hpp"
#include "platform/serial/record_json.hpp"
#include "runtime/routines/coroutine_controller.hpp"
#include "runtime/utils/json.hpp"

namespace NuvixGM {
namespace {

using Models::AdFormat;
using Models::ImpressionData;
using NuvixCoroutine::CoroutineController;
using NuvixUtils::JsonValue;

constexpr const char* kNotInitialized = "Nuvix GM is NOT initialized yet!";

// Every report carries the key it was first built with, on every resend.
std::unique_ptr<platform::HttpRequest> makeRequest(const char* path, const platform::WWWForm& form,
                                                   int timeoutSeconds, const std::string& idempotencyKey) {
    // The path is appended as it stands to the tracker's base URL, so it must begin with a slash.
    // The request is only built here; the caller sends it, which lets a session report leave
    // before its routine starts.
    auto request = std::make_unique<platform::HttpRequest>(NvxGm::NvxGmTrackerUrl() + path, form);
    IdempotencyKey::Apply(*request, idempotencyKey);
    // A timeout of 0 means none is set here, as for session reports and payments; the other
    // reports pass RequestTimeoutSeconds.
    if (timeoutSeconds > 0) request->setTimeout(timeoutSeconds);
    request->setChunkedTransfer(false);
    request->setUseHttpContinue(false);
    return request;
}

// An answer that names no code, or the code -1, has not been taken: worth sending again.
bool worthResending(const JsonValue& result) {
    // Only the code in the answer counts, not the HTTP status. No code, an unconvertible one or -1
    // gives true; 0 (accepted) and 3 (refused) both give false, since repeating the report would
    // change neither.
    const JsonValue* code = result.find("ServerReturnCode");
    const auto returnCode = code ? ValueConversion::To<std::int32_t>(*code) : std::nullopt;
    return !returnCode || *returnCode == -1;
}

// The tracker's refusals (codes 1 to 7: a wrong key, an unknown game or player, bad
// fields): the same report would get the same answer all run long.
bool refusedForGood(const std::string& text) {
    JsonValue result;
    try {
        // Text that does not parse, such as an empty body or a proxy's HTML page, says nothing
        // about the report itself, so it counts as no refusal and the caller goes on to resend.
        result = NuvixUtils::Json::Deserialize(text);
    } catch (const NuvixUtils::JsonParseError&) {
        return false;
    }
    // The code is looked up only in a map; a bare number or a list that parses as JSON is no
    // refusal either.
    if (!result.isMap()) return false;
    const JsonValue* code = result.find("ServerReturnCode");
    const auto returnCode = code ? ValueConversion::To<std::int32_t>(*code) : std::nullopt;
    // A missing code must be ruled out before it is read. Code 3 gives true; 0, -1 and 8 give
    // false, so among answers that were not accepted, -1 and 8 lead to a resend.
    return returnCode && *returnCode >= 1 && *returnCode <= 7;
}

// Accepted: HTTP 200 and an envelope whose code is 0.
bool accepted(const platform::HttpRequest& request) {
    // Both conditions are needed: an error status fails whatever its body says, and a 200 still
    // fails when the envelope carries a refusal. The parsed answer is dropped because these
    // callers need only yes or no.
    if (request.responseCode() != 200) return false;
    JsonValue result;
    return NvxGmHelper::GetServerResult(request.text(), result);
}

// Form fields carry booleans as "1" and "0"; the log text uses InvariantCulture::FormatBool
// instead.
std::string flag(bool value) { return value ? "1" : "0"; }

// Counts a request routine as open for as long as it runs, whichever way it ends.

}  // namespace

NvxGmReporting::NvxGmReporting() {
    platform::ObjectRef<NvxGmReporting> self(this);
    NvxGmConfig::AdvertisingIdReceived().add([self] {
        if (NvxGmReporting* reporting = self.get()) reporting->OnAdvertisingIdReceived();
    });
    // The handler is added only while the player has not yet answered the prompt. With the status
    // already decided, the handle stays empty and only the advertising-id event can start that
    // report.
    if (NvxGmIDFAController::IDFAAuthorizationStatus() == IDFAAuthorizationStatus::NotDetermined) {
        _authorizationHandle =
            NvxGmIDFAController::AuthorizationStatusChanged().add([self](IDFAAuthorizationStatus status) {
                if (NvxGmReporting* reporting = self.get()) reporting->OnAuthorizationStatusChanged(status);
            });
    }
    // Pauses are followed and the stopwatch started together, once the hub is ready. Time before
    // initialization is therefore not part of the first session, and a pause in that phase makes
    // no report.
    NvxGm::DoAfterInitialized([self] {
        NvxGmReporting* reporting = self.get();
        if (!reporting) return;
        NvxGmControllerBase::PauseStateChanged().add([self](bool paused) {
            if (NvxGmReporting* r = self.get()) r->OnPauseStateChanged(paused);
        });
        reporting->Log.Debug("Initial session date set!");
        reporting->_stopwatch.start();
    });
}

// Every subscription checks this object's lifetime, so ending it unsubscribes
// them all without reaching into services that may already be gone.
NvxGmReporting::~NvxGmReporting() { _lifetime.end(); }

bool NvxGmReporting::AllDelivered() const {
    // A session routine keeps its count through the wait before a resend, so its counter covers
    // the whole delivery. The push-token and advertising-id routines end once their resend timer
    // is set, so those two timers have to be looked up by key as well.
    return _pendingSessionReports == 0 && _openRequests == 0 &&
           !CoroutineController::IsCoroutineRunning(RetryPushTokenCoroutineKey) &&
           !CoroutineController::IsCoroutineRunning(RetryAdvertisingIdCoroutineKey);
}

bool NvxGmReporting::IsPaymentInProgress() const {
    // The key is empty until the first payment gets as far as building its routine; without the
    // first test an empty key would be looked up.
    return !_paymentRoutine.empty() && CoroutineController::IsCoroutineRunning(_paymentRoutine);
}

// --- ad ledger ------------------------------------------------------------------

void NvxGmReporting::SaveAdWatched(AdFormat adFormat) {
    std::string formatName;
    // Each named format raises its own counter and picks the name used in the ledger. Another
    // format raises no counter and keeps an empty name, so its ledger key is "NaN_".
    switch (adFormat) {
    case AdFormat::Banner:
        ++_bannerCountInCurrentSession;
        formatName = "Banner";
        break;
    case AdFormat::RewardedVideo:
        ++_rewardedCountInCurrentSession;
        formatName = "Rewarded Video";
        break;
    case AdFormat::Interstitial:
        ++_interstitialCountInCurrentSession;
        formatName = "Fullscreen";
        break;
    default:
        break;
    }
    // Enters the ledger as one watch with no revenue. Two banners in a session thus become a
    // single "NaN_Banner" entry with a watch count of 2.
    SaveAdWatched(ImpressionData("NaN", std::string(), std::move(formatName), 1, 0.0f, std::string()));
    Log.Debug("Ad Watch is count");
}

void NvxGmReporting::SaveAdWatched(const ImpressionData& impressionData) {
    // Network and format together identify an entry, so the same format from two networks stays
    // apart.
    const std::string key = impressionData.AdNetwork() + "_" + impressionData.AdUnitFormat();
    auto [entry, added] = _impressionDataCollection.tryEmplace(key, impressionData);
    // A new entry already holds the record's own count and revenue; going on would add them twice.
    if (added) return;
    ImpressionData& stored = entry->second;
    // Only count and revenue grow, the other fields stay those of the first record. An entry with
    // 1 watch and 0.01 revenue that meets a record of 2 and 0.03 ends at 3 and 0.04.
    stored.SetWatchCount(stored.WatchCount() + impressionData.WatchCount());
    stored.SetAdRevenue(stored.AdRevenue() + impressionData.AdRevenue());
}

// --- sessions -------------------------------------------------------------------

void NvxGmReporting::OnPauseStateChanged(bool paused) {
    if (!paused) {
        // Coming back starts a new session from zero, so the time spent in the background is never
        // counted.
        _stopwatch.restart();
        return;
    }
    // Stopped before it is read, so the duration covers the time up to the pause.
    _stopwatch.stop();
    const std::int32_t duration = WholeSeconds(_stopwatch.elapsedSeconds());
    ReportSession(duration);
    Log.Debug("Paused,\nTimeBeforePause: " + std::to_string(duration));
}

void NvxGmReporting::ReportSession(std::int32_t duration) {
    // This return and the next leave the counters and the ledger as they are. Two banners watched
    // before a pause that is not reported are sent with the next session that is.
    if (!NvxGm::IsInitialized()) {
        Log.Error(kNotInitialized);
        return;
    }
    if (duration < 1) {
        Log.Error("Duration can NOT be lower than 1!");
        return;
    }
    platform::WWWForm form = NvxGm::CreateRequest();
    form.addField("playerId", NvxGm::PlayerId());
    form.addField("duration", std::int64_t{duration});
    // Only one of the two forms is sent: the three counters, or the ledger as JSON. The setting is
    // read here, at report time, which is why SaveAdWatched(AdFormat) keeps both up to date.
    if (NvxGm::GameSettings().LegacyMarketingEnabled()) {
        form.addField("rewardedWatched", std::int64_t{_rewardedCountInCurrentSession});
        form.addField("interstitialWatched", std::int64_t{_interstitialCountInCurrentSession});
        form.addField("bannerWatched", std::int64_t{_bannerCountInCurrentSession});
    } else {
        Models::ImpressionDataContainer container;
        container.impressionDataList.reserve(_impressionDataCollection.size());
        for (const auto& entry : _impressionDataCollection)
            container.impressionDataList.push_back(entry.second);
        form.addField("impressionData", container.ToJson());
    }
    // The first attempt leaves now, while the application is still running.
    std::string key = IdempotencyKey::New();
    auto request = makeRequest("/updateSession", form, 0, key);
    request->send();
    // The number makes every key different, so a new report starts beside one still waiting for
    // its answer; the third of a run is "gmSendSession3". The form and key move into the routine
    // because each resend is built from them.
    CoroutineController::StartCoroutine(
        SendSessionRoutine(OpenReport(_pendingSessionReports), std::move(form), std::move(key),
                           std::move(request)),
        std::string(SendSessionCoroutineKey) + std::to_string(++_sessionReports), false);
    Log.Debug("Session report Duration: " + std::to_string(duration) +
              "\nBanner Count: " + std::to_string(_bannerCountInCurrentSession) +
              "\nInterstitial Count: " + std::to_string(_interstitialCountInCurrentSession) +
              "\nRewarded Count: " + std::to_string(_rewardedCountInCurrentSession));
    // The form already holds this session's totals, so clearing them now is right even if the
    // first attempt fails. Ads watched while the report is being resent belong to the next
    // session.
    _rewardedCountInCurrentSession = 0;
    _interstitialCountInCurrentSession = 0;
    _bannerCountInCurrentSession = 0;
    _impressionDataCollection.clear();
}

// Waits for one report's answer. A report the tracker has not taken (no
// answer, or code -1) is sent again 10 s later instead of being lost; each
// report has its own routine, so one that hangs holds no other back.
platform::Routine NvxGmReporting::SendSessionRoutine(OpenReport report, platform::WWWForm form,
                                                     std::string idempotencyKey,
                                                     std::unique_ptr<platform::HttpRequest> request) {
    SKYDIVE_ROUTINE;
    // Moved from the parameter into a local, since a coroutine's parameters live as long as its
    // frame while a local ends with the body. The report so stops counting as pending when the
    // loop is left, even if the scheduler keeps the finished routine.
    const OpenReport open = std::move(report);
    for (;;) {
        co_yield platform::Wait::until(*request);
        // Declared inside the loop so that each attempt starts with no answer; a code left from
        // the previous attempt could otherwise decide this one.
        JsonValue result;
        NvxGmHelper::GetServerResult(request->text(), result);
        if (!worthResending(result)) break;
        Log.Error(
            "Session report FAILED! Retrying...\nresponseCode: " + std::to_string(request->responseCode()) +
            "\nerror: " + request->error() + "\ntext: " + request->text());
        // The log line above still reads from the request, so it is released only now, and it is
        // not held through the wait.
        request.reset();
        co_yield ResendTimer::Wait(_retryInterval);
        // A sent request is not used twice. The new one has the same form and the same key, by
        // which the tracker can tell a resend from a second session.
        request = makeRequest("/updateSession", form, 0, idempotencyKey);
        request->send();
    }
}

// --- payments -------------------------------------------------------------------

void NvxGmReporting::Payment(bool isSubscription, std::optional<std::string> receipt, bool userInitiated,
                             std::optional<NuvixUtils::Decimal> price, std::optional<std::string> currency,
                             PaymentCallback callback) {
    platform::ObjectRef<NvxGmReporting> self(this);
    // The lambda is mutable because receipt, price and currency are moved out of it into the
    // routine. The callback is copied instead, as the branch for a payment already running still
    // needs it.
    NvxGm::DoAfterInitialized([self, isSubscription, receipt = std::move(receipt), userInitiated,
                               price = std::move(price), currency = std::move(currency),
                               callback = std::move(callback)]() mutable {
        NvxGmReporting* reporting = self.get();
        if (!reporting) return;
        // Checked before a routine exists, so an empty receipt neither counts as an open request
        // nor touches the payment key.
        if (!receipt || receipt->empty()) {
            reporting->Log.Error("Receipt is EMPTY!");
            if (callback) callback(false, JsonValue());
            return;
        }
        reporting->Log.Debug("Payment is started");
        platform::Routine routine = reporting->PaymentRoutine(
            OpenReport(reporting->_openRequests), isSubscription, std::move(*receipt), userInitiated,
            std::move(price), std::move(currency), callback);
        // The key comes from the routine, so the routine has to be built before the check. As
        // payments share one key, storing it before a refusal does not disturb IsPaymentInProgress
        // for the payment that is running.
        reporting->_paymentRoutine = CoroutineController::GenerateKey(routine);
        if (CoroutineController::IsCoroutineRunning(reporting->_paymentRoutine)) {
            // One payment at a time; the caller hears that this one was not made.
            reporting->Log.Error("Payment is ALREADY in progress! This payment is NOT sent.");
            if (callback) callback(false, JsonValue());
            return;
        }
        CoroutineController::StartCoroutine(std::move(routine), false);
    });
}

platform::Routine NvxGmReporting::PaymentRoutine(OpenReport report, bool isSubscription, std::string receipt,
                                                 bool userInitiated, std::optional<NuvixUtils::Decimal> price,
                                                 std::optional<std::string> currency,
                                                 PaymentCallback callback) {
    SKYDIVE_ROUTINE;
    const OpenReport open = std::move(report);  // closes where the body ends
    if (!NvxGm::IsInitialized()) {
        Log.Error(kNotInitialized, "PaymentRoutine");
        if (callback) callback(false, JsonValue());
        co_return;
    }
    // The same text goes to the log and into the form, so a price of 4.990 is not reformatted on
    // the way.
    const std::string priceText = price ? price->ToString() : std::string();
    Log.Debug("Payment:\nIsSubscription: " + std::string(InvariantCulture::FormatBool(isSubscription)) +
              "\nPrice: " + priceText + "\nCurrency: " + currency.value_or(std::string()) +
              "\nIsNewPayment: " + InvariantCulture::FormatBool(userInitiated) + "\nReceipt: " + receipt);

    platform::WWWForm form = NvxGm::CreateRequest();
    form.addField("playerId", NvxGm::PlayerId());
    form.addField("isSubscription", flag(isSubscription));
    form.addField("receipt", receipt);
    // A missing price or currency leaves its field out altogether, so the tracker can tell "not
    // given" from an empty value.
    if (price) form.addField("price", priceText);
    if (currency) form.addField("currency", *currency);
    form.addField("userInitiated", flag(userInitiated));
    // The key is new for each payment and is not remembered, because this routine sends its
    // request once and never resends it.
    const auto request = makeRequest("/payment", form, 0, IdempotencyKey::New());
    Log.Debug("Sending PAYMENT request");
    co_yield platform::Wait::until(request->send());

    // With any other status the body is only logged; the callback gets no answer map.
    if (request->responseCode() != 200) {
        Log.Error("Payment REJECTED! responseCode: " + std::to_string(request->responseCode()) +
                  " errorCode: " + request->text());
        if (callback) callback(false, JsonValue());
        co_return;
    }
    JsonValue result;
    if (NvxGmHelper::GetServerResult(request->text(), result)) {
        if (callback) callback(true, result);
        Log.Info("Payment APPROVED!");
        co_return;
    }
    // A 200 whose envelope is not a success still hands over what was parsed, so the caller can
    // look at the tracker's code.
    if (callback) callback(false, result);
}

// --- push token -----------------------------------------------------------------

void NvxGmReporting::UpdatePushToken(std::optional<std::string> pushToken,
                                     std::optional<std::string> oneSignalId) {
    Log.Debug("Token: " + pushToken.value_or(std::string()) +
                  ", OneSignalId: " + oneSignalId.value_or(std::string()),
              "UpdatePushToken");
    platform::ObjectRef<NvxGmReporting> self(this);
    // The token is checked in the routine, not here, so a resend, which comes through this method
    // again, passes the same checks as a first call.
    NvxGm::DoAfterInitialized([self, pushToken = std::move(pushToken), oneSignalId = std::move(oneSignalId)] {
        if (NvxGmReporting* reporting = self.get()) {
            CoroutineController::StartCoroutine(
                reporting->UpdatePushTokenRoutine(OpenReport(reporting->_openRequests), pushToken,
                                                  oneSignalId),
                false);
        }
    });
}

platform::Routine NvxGmReporting::UpdatePushTokenRoutine(OpenReport report,
                                                         std::optional<std::string> pushToken,
                                                         std::optional<std::string> oneSignalId) {
    SKYDIVE_ROUTINE;
    const OpenReport open = std::move(report);  // closes where the body ends
    if (!pushToken || pushToken->empty()) {
        Log.Error("Push token can NOT be empty");
        co_return;
    }
    NvxGmConfig* config = NvxGm::Config();
    // This also ends a resend whose token was marked as sent while its timer was running.
    if (config && config->IsPushTokenSent()) {
        Log.Error("PushToken is ALREADY updated!", "UpdatePushTokenRoutine");
        co_return;
    }
    if (!NvxGm::IsInitialized() || !config) {
        Log.Error(kNotInitialized, "UpdatePushTokenRoutine");
        co_return;
    }
    platform::WWWForm form = NvxGm::CreateRequest();
    form.addField("playerId", NvxGm::PlayerId());
    form.addField("pushToken", *pushToken);
    Log.Debug("Token: " + *pushToken, "UpdatePushTokenRoutine");
    // A resend is the same request: it keeps the key it was first built with, after a restart too.
    const std::string key = IdempotencyKey::Remembered(PushTokenRequestKey, *pushToken);
    const auto request = makeRequest("/updatePlayerPushAttributes", form, RequestTimeoutSeconds, key);
    co_yield platform::Wait::until(request->send());

    if (accepted(*request)) {
        Log.Debug("Push Token is updated successfully");
        IdempotencyKey::Forget(PushTokenRequestKey);
        // The config is fetched again because other code ran while the routine waited; the pointer
        // taken before the request is not relied on.
        if (NvxGmConfig* current = NvxGm::Config()) current->SetIsPushTokenSent(true);
        co_return;
    }
    Log.Error("Push Attributes Update FAILED!\nresponseCode: " + std::to_string(request->responseCode()) +
              "\nerror: " + request->error() + "\ntext: " + request->text());
    if (refusedForGood(request->text())) {
        // Asking again every 10 s would get the same answer all run long.
        IdempotencyKey::Forget(PushTokenRequestKey);
        Log.Error("Push token REFUSED by the tracker; it is sent again on the next launch.");
        co_return;
    }
    platform::ObjectRef<NvxGmReporting> self(this);
    // Reached when the answer is neither an acceptance nor a code from 1 to 7, for example a
    // timeout or a code of -1. The timer is set before this body ends and its count closes, so
    // AllDelivered sees no gap between the two.
    ResendTimer::After(
        _retryInterval,
        [self, pushToken, oneSignalId] {
            if (NvxGmReporting* reporting = self.get()) reporting->UpdatePushToken(pushToken, oneSignalId);
        },
        RetryPushTokenCoroutineKey);
}

// --- A/B test -------------------------------------------------------------------

void NvxGmReporting::UpdateAbTestAttributes(std::int32_t abTestId, std::int32_t abTestGroup,
                                            AbTestCallback callback) {
    // Built first because the key to look up is generated from it. If one is already running, this
    // routine is dropped without being started, and the callback is still here to be told.
    platform::Routine routine =
        UpdateAbTestAttributesCoroutine(OpenReport(_openRequests), abTestId, abTestGroup, callback);
    if (CoroutineController::IsCoroutineRunning(CoroutineController::GenerateKey(routine))) {
        // One at a time; the caller hears that this one was not sent.
        Log.Error("AB Test update is ALREADY in progress! This update is NOT sent.");
        if (callback) callback(false);
        return;
    }
    CoroutineController::StartCoroutine(std::move(routine), false);
}

platform::Routine NvxGmReporting::UpdateAbTestAttributesCoroutine(OpenReport report, std::int32_t abTestId,
                                                                  std::int32_t abTestGroup,
                                                                  AbTestCallback callback) {
    SKYDIVE_ROUTINE;
    const OpenReport open = std::move(report);  // closes where the body ends
    // The entry point does not wait for the hub, so a call made too early ends here with false
    // instead of being held back.
    if (!NvxGm::IsInitialized()) {
        Log.Error(kNotInitialized, "UpdateAbTestAttributesCoroutine");
        if (callback) callback(false);
        co_return;
    }
    platform::WWWForm form = NvxGm::CreateRequest();
    form.addField("playerId", NvxGm::PlayerId());
    form.addField("abTestId", std::int64_t{abTestId});
    form.addField("abTestGroup", std::int64_t{abTestGroup});
    Log.Debug("Sending updatePlayerAbTestAttributes request");
    const auto request =
        makeRequest("/updatePlayerAbTestAttributes", form, RequestTimeoutSeconds, IdempotencyKey::New());
    co_yield platform::Wait::until(request->send());

    // An HTTP 200 that carries a refusal is a refusal.
    const bool success = accepted(*request);
    if (success) {
        Log.Debug("AB Test Attributes is updated successfully");
    } else {
        Log.Error("AB Test update FAILED!");
    }
    // The single attempt ends here either way, so the caller hears one result; an empty callback
    // is skipped because calling it would throw.
    if (callback) callback(success);
}

// --- advertising identifier -----------------------------------------------------

void NvxGmReporting::OnAdvertisingIdReceived() {
    platform::ObjectRef<NvxGmReporting> self(this);
    // The id can arrive before the hub knows whether this is the first session, so the test waits
    // for initialization.
    NvxGmControllerBase::DoAfterInitialized([self] {
        NvxGmReporting* reporting = self.get();
        if (!reporting) return;
        const NvxGmConfig* config = NvxGm::Config();
        if (config && config->IsFirstSession()) {
            reporting->UpdatePlayerAdvertisingId();
        } else {
            reporting->Log.Debug("Not First Session, Skip Advertiser Id Update");
        }
    });
}

void NvxGmReporting::OnAuthorizationStatusChanged(IDFAAuthorizationStatus status) {
    // One change is enough, whatever the status: the handler removes itself, and later changes no
    // longer reach this object. Unlike the advertising-id event, this path does not ask whether it
    // is the first session.
    NvxGmIDFAController::AuthorizationStatusChanged().remove(_authorizationHandle);
    _authorizationHandle = {};
    if (status == IDFAAuthorizationStatus::Authorized) UpdatePlayerAdvertisingId();
}

// Both events, the deferred call and the resend timer come through here. Each run reads the
// current id afresh, so a resend carries the id as it is by then.
void NvxGmReporting::UpdatePlayerAdvertisingId() {
    CoroutineController::StartCoroutine(UpdateAdvertisingIdCoroutine(OpenReport(_openRequests)), false);
}

platform::Routine NvxGmReporting::UpdateAdvertisingIdCoroutine(OpenReport report) {
    SKYDIVE_ROUTINE;
    const OpenReport open = std::move(report);  // closes where the body ends
    NvxGmConfig* config = NvxGm::Config();
    // A missing config gives an empty id, and the next line returns on that. The later uses of the
    // config pointer without a null test depend on this.
    const std::string advertisingId = config ? config->AdvertisingId.value_or(std::string()) : std::string();
    if (advertisingId.empty() || advertisingId == NvxGmConfig::ZeroAdvertisingId) co_return;
    platform::ObjectRef<NvxGmReporting> self(this);
    if (!NvxGm::IsInitialized()) {
        Log.Error(kNotInitialized, "ReportAdvertisingIdCoroutine");
        // Puts the report off instead of dropping it: the whole routine runs again once the hub is
        // ready.
        NvxGm::DoAfterInitialized([self] {
            if (NvxGmReporting* reporting = self.get()) reporting->UpdatePlayerAdvertisingId();
        });
        co_return;
    }
    // Stops a second report when more than one trigger fires, as long as an earlier one has
    // already been accepted.
    if (config->IsAdvertisingIdUpdated()) {
        Log.Info("Advertising Id is ALREADY Sent!");
        co_return;
    }
    platform::WWWForm form = NvxGm::CreateRequest();
    form.addField("playerId", NvxGm::PlayerId());
    form.addField("advertiserId", advertisingId);
    Log.Debug("Sending updatePlayerAdvertiserId request");
    const std::string key = IdempotencyKey::Remembered(AdvertisingIdRequestKey, advertisingId);
    const auto request = makeRequest("/updatePlayerAdvertiserId", form, RequestTimeoutSeconds, key);
    co_yield platform::Wait::until(request->send());

    // An HTTP 200 that carries a refusal is a refusal: the id is not marked sent.
    if (accepted(*request)) {
        Log.Debug("Player Advertising Id is updated successfully");
        // The remembered key is dropped once the request is settled; until then a resend has to
        // find it again.
        IdempotencyKey::Forget(AdvertisingIdRequestKey);
        if (NvxGmConfig* current = NvxGm::Config()) current->SetIsAdvertisingIdUpdated(true);
        co_return;
    }
    if (refusedForGood(request->text())) {
        // Not asked again this run, but on the next launch.
        IdempotencyKey::Forget(AdvertisingIdRequestKey);
        Log.Error(
            "Player Advertising Id REFUSED by the tracker; it is sent again on the next "
            "launch.\nresponseCode: " +
            std::to_string(request->responseCode()) + "\ntext: " + request->text());
        co_return;
    }
    Log.Error("Player Advertising Id could NOT be updated! Retrying...");
    // The timer has its own key, which AllDelivered looks up while no routine is open. It starts a
    // new routine that repeats every check above.
    ResendTimer::After(
        _retryInterval,
        [self] {
            if (NvxGmReporting* reporting = self.get()) reporting->UpdatePlayerAdvertisingId();
        },
        RetryAdvertisingIdCoroutineKey);
}

}  // namespace NuvixGM
