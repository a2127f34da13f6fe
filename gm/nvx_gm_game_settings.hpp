#pragma once
// The game settings the client works with: built from the editor record at
// start-up, then merged with the server's "gameSettings" at initialization.
// Its JSON form has the field names as keys; a text that is absent (or null)
// is "unset" and is not merged.

#include <optional>
#include <string>

namespace NuvixGM::Models {

class NvxGmGameSettings {
public:
    // Every text unset, minClientVersion 0, every flag false.
    NvxGmGameSettings() = default;
    NvxGmGameSettings(std::string appStoreId, bool legacyMarketingEnabled, bool subscriptionEnabled,
                      bool persistentProgressEnabled);

    const std::optional<std::string>& AdjustFirstOpenEventToken() const { return adjustFirstOpenEvent; }
    const std::optional<std::string>& AdjustFirstLevelCompletedEvent() const {
        return adjustFirstLevelCompletedEvent;
    }
    const std::optional<std::string>& AdjustInterstitialAttemptEvent() const {
        return adjustInterstitialAttemptEvent;
    }
    const std::optional<std::string>& AdjustInterstitialShowEvent() const {
        return adjustInterstitialShowEvent;
    }
    const std::optional<std::string>& AdjustRewardedShowEvent() const { return adjustRewardedShowEvent; }
    const std::optional<std::string>& AdjustPaymentInitEventToken() const { return adjustPaymentInitEvent; }
    const std::optional<std::string>& AdjustGiftEventToken() const { return adjustGiftEvent; }
    float MinClientVersion() const { return minClientVersion; }
    const std::optional<std::string>& AppStoreId() const { return appStoreId; }
    bool TrackProgress() const { return trackProgress; }
    bool PushEnabled() const { return pushEnabled; }
    bool LiveTuneEnabled() const { return liveTuneEnabled; }
    bool SubscriptionEnabled() const { return subscriptionEnabled; }
    bool LeaderboardEnabled() const { return leaderboardEnabled; }
    bool LegacyMarketingEnabled() const { return legacyMarketingEnabled; }

    // Whether unfinished progress survives a restart; the editor decides, the
    // server never does.
    bool PersistentProgressEnabled = false;

    // Merges the server's settings: texts only when set, minClientVersion only
    // when not zero, the six server flags always, PersistentProgressEnabled never.
    void CopyFrom(const NvxGmGameSettings& gameSettings);

    template <class V>
    void visitFields(V& v) {
        v("adjustFirstOpenEvent", adjustFirstOpenEvent);
        v("adjustFirstLevelCompletedEvent", adjustFirstLevelCompletedEvent);
        v("adjustInterstitialAttemptEvent", adjustInterstitialAttemptEvent);
        v("adjustInterstitialShowEvent", adjustInterstitialShowEvent);
        v("adjustRewardedShowEvent", adjustRewardedShowEvent);
        v("adjustPaymentInitEvent", adjustPaymentInitEvent);
        v("adjustGiftEvent", adjustGiftEvent);
        v("minClientVersion", minClientVersion);
        v("appStoreId", appStoreId);
        v("trackProgress", trackProgress);
        v("pushEnabled", pushEnabled);
        v("liveTuneEnabled", liveTuneEnabled);
        v("subscriptionEnabled", subscriptionEnabled);
        v("leaderboardEnabled", leaderboardEnabled);
        v("legacyMarketingEnabled", legacyMarketingEnabled);
        v("PersistentProgressEnabled", PersistentProgressEnabled);
    }

private:
    std::optional<std::string> adjustFirstOpenEvent;
    std::optional<std::string> adjustFirstLevelCompletedEvent;
    std::optional<std::string> adjustInterstitialAttemptEvent;
    std::optional<std::string> adjustInterstitialShowEvent;
    std::optional<std::string> adjustRewardedShowEvent;
    std::optional<std::string> adjustPaymentInitEvent;
    std::optional<std::string> adjustGiftEvent;
    float minClientVersion = 0.0f;
    std::optional<std::string> appStoreId;
    bool trackProgress = false;
    bool pushEnabled = false;
    bool liveTuneEnabled = false;
    bool subscriptionEnabled = false;
    bool leaderboardEnabled = false;
    bool legacyMarketingEnabled = false;
};

}  // namespace NuvixGM::Models
