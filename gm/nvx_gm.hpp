#pragma once
// The client hub: process-wide state of the game-management client (the
// configuration, the game settings, the player id, the handshake status and
// the server's answer) and the services built on it. It runs the handshake
// with the tracker ("/initialize"), retrying every 10 s of real time until
// it succeeds, and defines what every request of the client looks like.
//
//   NvxGm{gameSettings};                   // the controller, once, at creation
//   NvxGm::Initialize(config);            // the controller, on its first frame
//   NvxGm::DoAfterInitialized([] { ... });
//
// Its state lives with the current engine, so a fresh engine is a fresh hub.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gm/initialization_status.hpp"
#include "gm/nvx_gm_config.hpp"
#include "gm/nvx_gm_game_settings.hpp"
#include "platform/core/event.hpp"
#include "platform/net/www_form.hpp"
#include "platform/routines/routine.hpp"
#include "platform/time/date_time.hpp"
#include "runtime/log/nvx_log.hpp"
#include "runtime/utils/json_value.hpp"

namespace NuvixGM {

namespace RemoteSettings {
class NvxRemoteSettingsProvider;
}
class NvxGmReporting;
class NvxGmLiveTune;
class NvxGmPlayerProgress;

class NvxGm {
public:
    using Parameters = NuvixUtils::JsonValue;
    using InitializedAction =
        std::function<void(const Parameters& parameters, Models::NvxGmGameSettings& gameSettings)>;
    using InitializedEvent = platform::Event<const Parameters&, Models::NvxGmGameSettings&>;

    static constexpr double ClientApiVersion = 1.0;
    static constexpr int RetryIntervalInSeconds = 10;
    static constexpr const char* GameSettingsKey = "gameSettings";
    static constexpr const char* ServerTimeKey = "serverTime";
    // A tracker on this machine (skydive-tracker serve --port 8443); shipped
    // builds set their own.
    static constexpr const char* DefaultTrackerUrl = "https://127.0.0.1:8443/tracker";
    static constexpr int FirstAttemptTimeoutSeconds = 5;
    static constexpr int RetryAttemptTimeoutSeconds = 10;
    // The scheduler key of the pending handshake retry.
    static constexpr const char* RetryCoroutineKey = "gmRetryInitialize";

    // Builds the services, in this order: reporting, live tuning, player
    // progress; each registers its own start-up work with DoAfterInitialized.
    // The hub is made once per run; a second construction is refused.
    explicit NvxGm(Models::NvxGmGameSettings gameSettings);

    // Raised once, when the handshake succeeds, with the parsed answer.
    static InitializedEvent& Initialized();
    // Raised when the status changes to a different value.
    static platform::Event<InitializationStatus>& StatusChanged();

    // Null until the hub has been constructed.
    static NvxGmReporting* Reporting();
    static NvxGmLiveTune* LiveTune();
    static NvxGmPlayerProgress* PlayerProgress();
    // Created on first access and kept for the run.
    static RemoteSettings::NvxRemoteSettingsProvider& RemoteSettings();

    static std::int64_t PlayerId();
    static bool IsInitialized();
    static InitializationStatus Status();
    static void SetStatus(InitializationStatus status);
    // The game settings of the run; the server's copy is merged into them.
    static Models::NvxGmGameSettings& GameSettings();
    // Null until Initialize has been called.
    static NvxGmConfig* Config();
    // The parsed handshake answer; none before it arrived.
    static const Parameters& InitializationParameters();
    // Why the last handshake attempt failed ("the tracker refused the secret key", "no
    // answer from the tracker (Request timeout)", ...); empty before any failure and once
    // a handshake has succeeded.
    static const std::string& LastInitializationFailure();

    // MinValue until the handshake gave one.
    static platform::DateTime ServerTime();
    // The server's clock now: the UTC time minus the difference measured at
    // the handshake (no difference before it).
    static platform::DateTime ServerTimeNow();

    // The tracker base URL; its path ends in "/tracker".
    static const std::string& NvxGmTrackerUrl();
    static void SetNvxGmTrackerUrl(std::string url);
    // The platform id reported where the platform is neither iPhone nor Android.
    static int SimulatePlatform();
    static void SetSimulatePlatform(int platformId);

    // True once every report that has finished (progress steps, session reports,
    // payments, the push token, the advertising id, A/B attributes, performance)
    // has been answered for good by the tracker: nothing is stored unsent, on the
    // wire or waiting to be resent. For a headless run, a test, or a game that
    // wants to warn before quitting.
    static bool AllDelivered();
    // One line on the client's state for a console: "initialized, player 7" or
    // "not initialized — the tracker refused the secret key", and whether
    // reports are still undelivered.
    static std::string DescribeState();

    // Starts the handshake once a connection exists.
    static void Initialize(std::shared_ptr<NvxGmConfig> config);
    // The common form: "clientApiVersion", "secretKey", "gameId".
    static platform::WWWForm CreateRequest();

    // Now when initialized, else once right after the handshake.
    static void DoAfterInitialized(InitializedAction action);
    static void DoAfterInitialized(std::function<void()> action);

    // The app's page in the store: Google Play on Android, the App Store elsewhere.
    static void OpenStorePage();
    static constexpr const char* PlayStorePagePrefix = "https://play.google.com/store/apps/details?id=";
    static constexpr const char* AppStorePagePrefix = "https://apps.apple.com/app/id";

    static NuvixLog::NvxLog& Log();

private:
    static platform::Routine InitializeRoutine();
    static void OnInitializationFailed();
    static void SetServerTime(platform::DateTime value);
};

}  // namespace NuvixGM
