/*
 * Builds the local settings and merges received ones into them field by field. Texts can be unset
 * and are then skipped, a number uses zero for "not given", and flags are simply overwritten.
 */
#include "gm/nvx_gm_game_settings.hpp"

#include <cmath>
#include <limits>
#include <utility>

namespace NuvixGM::Models {
namespace {

void copyIfSet(std::optional<std::string>& target, const std::optional<std::string>& received) {
    // A received text that is set but empty still replaces the local one.
    if (received) target = received;
}

}  // namespace

// Fields not listed keep their defaults, so the event names stay unset until CopyFrom supplies
// them.
NvxGmGameSettings::NvxGmGameSettings(std::string appStoreId, bool legacyMarketingEnabled,
                                     bool subscriptionEnabled, bool persistentProgressEnabled)
    : PersistentProgressEnabled(persistentProgressEnabled),
      appStoreId(std::move(appStoreId)),
      subscriptionEnabled(subscriptionEnabled),
      legacyMarketingEnabled(legacyMarketingEnabled) {}

void NvxGmGameSettings::CopyFrom(const NvxGmGameSettings& gameSettings) {
    copyIfSet(adjustFirstOpenEvent, gameSettings.adjustFirstOpenEvent);
    copyIfSet(adjustFirstLevelCompletedEvent, gameSettings.adjustFirstLevelCompletedEvent);
    copyIfSet(adjustInterstitialAttemptEvent, gameSettings.adjustInterstitialAttemptEvent);
    copyIfSet(adjustInterstitialShowEvent, gameSettings.adjustInterstitialShowEvent);
    copyIfSet(adjustRewardedShowEvent, gameSettings.adjustRewardedShowEvent);
    copyIfSet(adjustPaymentInitEvent, gameSettings.adjustPaymentInitEvent);
    copyIfSet(adjustGiftEvent, gameSettings.adjustGiftEvent);
    // A zero (the value of an absent key) keeps the local minimum.
    if (std::fabs(gameSettings.minClientVersion) > std::numeric_limits<float>::denorm_min()) {
        // A received 1.3 replaces a local 1.5 as well: the newer value wins, not the higher one.
        minClientVersion = gameSettings.minClientVersion;
    }
    copyIfSet(appStoreId, gameSettings.appStoreId);
    // A plain bool has no unset state, so a received false turns off a subscriptionEnabled that
    // the constructor set to true.
    trackProgress = gameSettings.trackProgress;
    pushEnabled = gameSettings.pushEnabled;
    liveTuneEnabled = gameSettings.liveTuneEnabled;
    subscriptionEnabled = gameSettings.subscriptionEnabled;
    leaderboardEnabled = gameSettings.leaderboardEnabled;
    legacyMarketingEnabled = gameSettings.legacyMarketingEnabled;
}

}  // namespace NuvixGM::Models
