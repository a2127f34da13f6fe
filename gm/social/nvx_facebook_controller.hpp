#pragma once
// The bridge to the social network's analytics SDK. Run once after the first
// scene has loaded (a start hook), it initializes the SDK, tells it whether
// advertiser tracking is enabled and activates the app. It reports
// "FB_FirstOpen" on the first launch of the install and
// "FB_FirstLevelCompleted" once per install; anything else goes through
// Report. Reports made before the activation are held back and sent, in
// order, right after it.
//
//   NvxFacebookController::Report("LevelStarted", std::nullopt, Parameters{{"level",
//   std::int64_t{2}}});

#include <functional>
#include <optional>
#include <string>

#include "gm/authorization/idfa_authorization_status.hpp"
#include "platform/core/event.hpp"
#include "platform/social/social_sdk.hpp"
#include "runtime/log/nvx_log.hpp"

namespace platform {
class Engine;
}

namespace NuvixFacebook {

class NvxFacebookController {
public:
    using Parameters = platform::SocialEventParameters;

    static constexpr const char* FirstLevelCompletedKey = "facebookFirstLevelCompleted";
    // Its mere presence means the install has been launched before.
    static constexpr const char* IsFirstSessionKey = "gmFbIsFirstTime";
    static constexpr const char* FirstOpenEvent = "FB_FirstOpen";
    static constexpr const char* FirstLevelCompletedEvent = "FB_FirstLevelCompleted";

    // Raised once, when the app has been activated with the SDK.
    static platform::Event<>& Activated();
    static bool IsActivated();
    // This launch is the first of the install (known once the start hook has run).
    static bool IsFirstSession();

    // Logs the app event with the SDK once the app is activated; value and
    // parameters are passed on as given (none stays none).
    static void Report(std::string eventName, std::optional<float> valueToSum = std::nullopt,
                       std::optional<Parameters> parameters = std::nullopt);
    // "FB_FirstLevelCompleted", the first time in the life of the install.
    static void ReportFirstLevelCompleted();

    // Adds Initialize to the hooks the engine runs once the first scene has loaded.
    static void AddStartHook(platform::Engine& engine);

    static NuvixLog::NvxLog& Log();

private:
    static void Initialize();
    static void InitCallback();
    static void OnHideGame(bool isGameShown);
    static void OnInitialize();
    static void OnAuthorizationStatusChanged(NuvixGM::IDFAAuthorizationStatus idfaAuthorizationStatus);
    static void ActivateApp();
    static void DoAfterActivated(std::function<void()> action);
};

}  // namespace NuvixFacebook
