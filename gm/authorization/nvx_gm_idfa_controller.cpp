/*
 * Answers the tracking-authorization calls without showing a prompt. Events, status, log, callback
 * and remote variables live in one service of the current engine, while the record of a prompt
 * request lives in the preferences. TryToInitiateAuthorization stores its callback and goes
 * straight on to ExecuteCallback; RequestAuthorization is a separate path that runs no callback.
 */
#include "gm/authorization/nvx_gm_idfa_controller.hpp"

#include <memory>
#include <utility>

#include "platform/engine/engine.hpp"
#include "platform/prefs/prefs.hpp"

namespace NuvixGM {
namespace {

using RemoteSettings::RemoteBool;
using RemoteSettings::RemoteInt;

// The remote variables are held by pointer so that the state can exist before Initialize creates
// them.
struct IdfaState {
    platform::Event<IDFAAuthorizationStatus> authorizationStatusChanged;
    platform::Event<bool, bool> customUiAuthorizationInitiated;
    platform::Event<bool, bool, int> nativeUiAuthorizationInitiated;
    std::unique_ptr<RemoteInt> idfaAuthorizationInterval;
    std::unique_ptr<RemoteInt> idfaAuthorizationInitialThreshold;
    std::unique_ptr<RemoteBool> idfaAuthorizationEnabled;
    std::unique_ptr<RemoteBool> idfaAuthorizationWithCustomUi;
    std::function<void()> callback;
    IDFAAuthorizationStatus status = IDFAAuthorizationStatus::NotNecessary;
    NuvixLog::NvxLog log{"NvxGmIDFAController", NuvixLog::DebugLevels::Debug};
};

// Looked up through the current engine at each call, so the state belongs to that engine and not
// to the process.
IdfaState& state() { return platform::Engine::current().service<IdfaState>(); }

}  // namespace

platform::Event<IDFAAuthorizationStatus>& NvxGmIDFAController::AuthorizationStatusChanged() {
    return state().authorizationStatusChanged;
}

platform::Event<bool, bool>& NvxGmIDFAController::IDFACustomUiAuthorizationInitiated() {
    return state().customUiAuthorizationInitiated;
}

platform::Event<bool, bool, int>& NvxGmIDFAController::IDFANativeUiAuthorizationInitiated() {
    return state().nativeUiAuthorizationInitiated;
}

// Returned by reference: an assignment by the caller changes the stored status but raises no event
// by itself.
IDFAAuthorizationStatus& NvxGmIDFAController::IDFAAuthorizationStatus() { return state().status; }

NuvixLog::NvxLog& NvxGmIDFAController::Log() { return state().log; }

void NvxGmIDFAController::Initialize() {
    auto& s = state();
    // The first pointer stands for all four. Creating them again would destroy the objects behind
    // pointers the getters have already handed out.
    if (s.idfaAuthorizationInterval) return;  // once per run
    s.idfaAuthorizationInterval = std::make_unique<RemoteInt>("idfaAuthorizationInterval", 3);
    s.idfaAuthorizationInitialThreshold = std::make_unique<RemoteInt>("idfaAuthorizationInitialThreshold", 1);
    s.idfaAuthorizationEnabled = std::make_unique<RemoteBool>("idfaAuthorizationEnabled", true);
    s.idfaAuthorizationWithCustomUi = std::make_unique<RemoteBool>("idfaAuthorizationWithCustomUi", false);
}

const RemoteInt* NvxGmIDFAController::IdfaAuthorizationInterval() {
    return state().idfaAuthorizationInterval.get();
}
const RemoteInt* NvxGmIDFAController::IdfaAuthorizationInitialThreshold() {
    return state().idfaAuthorizationInitialThreshold.get();
}
const RemoteBool* NvxGmIDFAController::IdfaAuthorizationEnabled() {
    return state().idfaAuthorizationEnabled.get();
}
const RemoteBool* NvxGmIDFAController::IdfaAuthorizationWithCustomUi() {
    return state().idfaAuthorizationWithCustomUi.get();
}

void NvxGmIDFAController::AddStartHook(platform::Engine& engine) { engine.addStartHook(&Initialize); }

void NvxGmIDFAController::TryToInitiateAuthorization(bool /*overrideInterval*/, bool /*atStart*/,
                                                     std::function<void()> callback) {
    state().callback = std::move(callback);
    // The answer is not used; the call only leaves its log line, and the callback runs either way.
    IsAuthorizationNeeded();
    ExecuteCallback();
}

bool NvxGmIDFAController::IsAuthorizationNeeded() {
    Log().Debug("Request Authorization is ONLY avaliable in iOS");
    return false;
}

void NvxGmIDFAController::RequestAuthorization(bool /*atStart*/, bool /*isInitial*/) {
    auto& s = state();
    // Before Initialize the switch has its compiled-in default.
    const bool enabled = s.idfaAuthorizationEnabled ? static_cast<bool>(*s.idfaAuthorizationEnabled) : true;
    // While the switch is off nothing is recorded, so a later call can still make the record once
    // it is on. After that, further calls return here without logging.
    if (!enabled || IDFAAuthorizationRequested()) return;
    platform::Prefs::setInt(IDFAAuthorizationRequestedKey, 1);
    IsAuthorizationNeeded();
}

void NvxGmIDFAController::ExecuteCallback() {
    // The slot is emptied before the callback runs, so a callback that starts the flow again can
    // store a new one without running itself twice.
    auto callback = std::exchange(state().callback, nullptr);
    if (callback) callback();
}

bool NvxGmIDFAController::IDFAAuthorizationRequested() {
    // A missing key reads as 0 and so counts as not requested.
    return platform::Prefs::getInt(IDFAAuthorizationRequestedKey, 0) == 1;
}

bool NvxGmIDFAController::IDFAAuthorizationInGameInitialShown() {
    return platform::Prefs::getInt(IDFAAuthorizationInGameInitialShownKey, 0) == 1;
}

}  // namespace NuvixGM
