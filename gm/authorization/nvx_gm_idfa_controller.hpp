#pragma once
// The advertising-tracking authorization. On this platform no authorization
// is needed: the status stays NotNecessary, a request to start the flow
// completes at once, and a request for the prompt is only recorded.

#include <functional>

#include "gm/authorization/idfa_authorization_status.hpp"
#include "gm/remote_settings/remote_bool.hpp"
#include "gm/remote_settings/remote_int.hpp"
#include "platform/core/event.hpp"
#include "runtime/log/nvx_log.hpp"

namespace platform {
class Engine;
}

namespace NuvixGM {

class NvxGmIDFAController {
public:
    static constexpr const char* IDFAAuthorizationRequestedKey = "idfaAuthorizationRequested";
    static constexpr const char* IDFAAuthorizationTotalTryCountKey = "idfaAuthorizationTotalTryCount";
    static constexpr const char* IDFAAuthorizationInGameInitialShownKey =
        "idfaAuthorizationInGameInitialShown";

    // Raised with the new status; subscribe only while it is NotDetermined.
    static platform::Event<NuvixGM::IDFAAuthorizationStatus>& AuthorizationStatusChanged();
    // The prompt flow of iOS; never raised on this platform. (custom UI: atStart, isInitial;
    // native UI: atStart, isInitial, try count)
    static platform::Event<bool, bool>& IDFACustomUiAuthorizationInitiated();
    static platform::Event<bool, bool, int>& IDFANativeUiAuthorizationInitiated();
    // The current status (a public setting); NotNecessary here.
    static NuvixGM::IDFAAuthorizationStatus& IDFAAuthorizationStatus();

    // Keeps the callback and, as no authorization is needed, runs it before returning.
    static void TryToInitiateAuthorization(bool overrideInterval = false, bool atStart = false,
                                           std::function<void()> callback = {});
    static bool IsAuthorizationNeeded();
    // Records that the prompt was asked for: once per install, if the remote switch allows.
    static void RequestAuthorization(bool atStart = false, bool isInitial = false);
    // Runs the pending callback, if any, and forgets it.
    static void ExecuteCallback();

    // The flow's remote variables; null until the start hook has created them.
    static const RemoteSettings::RemoteInt* IdfaAuthorizationInterval();
    static const RemoteSettings::RemoteInt* IdfaAuthorizationInitialThreshold();
    static const RemoteSettings::RemoteBool* IdfaAuthorizationEnabled();
    static const RemoteSettings::RemoteBool* IdfaAuthorizationWithCustomUi();

    static bool IDFAAuthorizationRequested();
    static bool IDFAAuthorizationInGameInitialShown();

    // Adds Initialize to the hooks the engine runs once the first scene has loaded.
    static void AddStartHook(platform::Engine& engine);

    static NuvixLog::NvxLog& Log();

private:
    // Creates the four remote variables of the flow.
    static void Initialize();
};

}  // namespace NuvixGM
