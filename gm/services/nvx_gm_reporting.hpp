#pragma once
// The client's one-way reports to the tracker: the length of every play
// session with the ads watched in it ("/updateSession", on each pause), in-app
// payments ("/payment"), the push token ("/updatePlayerPushAttributes", once
// per install), A/B-test membership ("/updatePlayerAbTestAttributes") and the
// advertising identifier ("/updatePlayerAdvertiserId", once per install).
// The hub creates the one instance, first of its services.
//
//     auto* reporting = NvxGm::Reporting();
//     reporting->SaveAdWatched(Models::AdFormat::Banner);
//     reporting->Payment(false, receipt, true, NuvixUtils::Decimal::Parse("4.990"), "USD",
//                        [](bool success, const NuvixUtils::JsonValue& result) { ... });
//     reporting->UpdatePushToken(token);
//
// Every request is a routine on the scheduler; failures are logged, never thrown.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gm/authorization/idfa_authorization_status.hpp"
#include "gm/models/ad_format.hpp"
#include "gm/models/impression_data.hpp"
#include "gm/services/open_report.hpp"
#include "platform/core/event.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/net/www_form.hpp"
#include "platform/routines/routine.hpp"
#include "platform/time/time.hpp"
#include "runtime/log/nvx_log.hpp"
#include "runtime/utils/decimal.hpp"
#include "runtime/utils/json_value.hpp"
#include "runtime/utils/serializable_dictionary.hpp"

namespace platform {
class HttpRequest;
}

namespace NuvixGM {

class NvxGmReporting {
public:
    // success, and the tracker's answer map (the none value when there was none).
    using PaymentCallback = std::function<void(bool success, const NuvixUtils::JsonValue& result)>;
    using AbTestCallback = std::function<void(bool success)>;
    using ImpressionLedger = NuvixUtils::InsertionOrderedMap<std::string, Models::ImpressionData>;

    static constexpr float _retryInterval = 10.0f;  // seconds of real time
    static constexpr int RequestTimeoutSeconds = 10;
    // Each session report is delivered by a routine of its own, keyed by this
    // prefix and the report's number in the run ("gmSendSession1", ...).
    static constexpr const char* SendSessionCoroutineKey = "gmSendSession";
    static constexpr const char* RetryPushTokenCoroutineKey = "gmRetryPushToken";
    static constexpr const char* RetryAdvertisingIdCoroutineKey = "gmRetryAdvertisingId";
    // The Idempotency-Key of the push-token and advertising-id requests not yet answered
    // for good, with a digest of the value they carry (IdempotencyKey::Remembered).
    static constexpr const char* PushTokenRequestKey = "gmPushTokenRequest";
    static constexpr const char* AdvertisingIdRequestKey = "gmAdvertisingIdRequest";

    // Subscribes to the advertising identifier (and, while the tracking
    // prompt is undecided, to its answer) and, once the hub is initialized,
    // starts the session stopwatch and follows the application's pauses.
    NvxGmReporting();
    ~NvxGmReporting();
    NvxGmReporting(const NvxGmReporting&) = delete;
    NvxGmReporting& operator=(const NvxGmReporting&) = delete;

    // True while the last payment's routine runs; a payment started then is refused.
    bool IsPaymentInProgress() const;

    // One watched ad: Banner, Interstitial ("Fullscreen") and RewardedVideo
    // ("Rewarded Video") count in the legacy counters; every format adds to
    // the ledger under network "NaN".
    void SaveAdWatched(Models::AdFormat adFormat);
    // Adds to the ledger entry of (AdNetwork, AdUnitFormat); a new pair keeps
    // the record's network, group, format and version.
    void SaveAdWatched(const Models::ImpressionData& impressionData);

    // Reports a purchase once the hub is initialized. "price" keeps the
    // decimal's own scale; price and currency are sent only when given. The
    // callback hears (true, answer) when the tracker accepted it, otherwise
    // (false, answer or none): also when the receipt is empty or a payment is
    // already in progress. No retry.
    void Payment(bool isSubscription, std::optional<std::string> receipt, bool userInitiated,
                 std::optional<NuvixUtils::Decimal> price = std::nullopt,
                 std::optional<std::string> currency = std::nullopt, PaymentCallback callback = {});

    // No effect.
    void UpdatePlayerAttribution() {}

    // Reports the push token once per install, after initialization, resending
    // it every 10 s while the tracker does not answer (or answers -1); a refusal
    // ends it for this run. oneSignalId is only logged.
    void UpdatePushToken(std::optional<std::string> pushToken,
                         std::optional<std::string> oneSignalId = std::nullopt);

    // Reports A/B-test membership now (no waiting for initialization, no retry);
    // the callback hears whether the tracker accepted it.
    void UpdateAbTestAttributes(std::int32_t abTestId, std::int32_t abTestGroup, AbTestCallback callback);

    // The current session's ad counts and ledger, for diagnostics.
    std::int32_t RewardedCountInCurrentSession() const { return _rewardedCountInCurrentSession; }
    std::int32_t InterstitialCountInCurrentSession() const { return _interstitialCountInCurrentSession; }
    std::int32_t BannerCountInCurrentSession() const { return _bannerCountInCurrentSession; }
    const ImpressionLedger& ImpressionDataCollection() const { return _impressionDataCollection; }
    // Session reports sent but not yet taken by the tracker (they are resent after failures).
    int PendingSessionReports() const { return _pendingSessionReports; }
    // No report of this service is on the wire or waiting to be resent.
    bool AllDelivered() const;

    NuvixLog::NvxLog Log{"NvxGm", NuvixLog::DebugLevels::Debug};

    const platform::Lifetime& lifetime() const { return _lifetime; }

private:
    void OnPauseStateChanged(bool paused);
    void ReportSession(std::int32_t duration);
    // Each report's routine takes its OpenReport from the call that makes it.
    platform::Routine SendSessionRoutine(OpenReport report, platform::WWWForm form,
                                         std::string idempotencyKey,
                                         std::unique_ptr<platform::HttpRequest> request);
    platform::Routine PaymentRoutine(OpenReport report, bool isSubscription, std::string receipt,
                                     bool userInitiated, std::optional<NuvixUtils::Decimal> price,
                                     std::optional<std::string> currency, PaymentCallback callback);
    platform::Routine UpdatePushTokenRoutine(OpenReport report, std::optional<std::string> pushToken,
                                             std::optional<std::string> oneSignalId);
    platform::Routine UpdateAbTestAttributesCoroutine(OpenReport report, std::int32_t abTestId,
                                                      std::int32_t abTestGroup, AbTestCallback callback);
    void OnAdvertisingIdReceived();
    void OnAuthorizationStatusChanged(IDFAAuthorizationStatus status);
    void UpdatePlayerAdvertisingId();
    platform::Routine UpdateAdvertisingIdCoroutine(OpenReport report);

    platform::Stopwatch _stopwatch;
    std::int32_t _rewardedCountInCurrentSession = 0;
    std::int32_t _interstitialCountInCurrentSession = 0;
    std::int32_t _bannerCountInCurrentSession = 0;
    ImpressionLedger _impressionDataCollection;
    // The payment routines' key: every payment routine has the same one.
    std::string _paymentRoutine;
    int _sessionReports = 0;  // made in this run
    int _pendingSessionReports = 0;
    int _openRequests = 0;  // payment, push-token, A/B-test and advertising-id routines not done
    platform::EventHandle _authorizationHandle;
    platform::Lifetime _lifetime;
};

}  // namespace NuvixGM
