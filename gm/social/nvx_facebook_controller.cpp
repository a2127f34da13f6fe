/*
 * Brings up the Facebook SDK once per run and holds app events back until the app is activated
 * there. Initialization leads, directly or through the SDK's callback, to a tracking decision:
 * made at once when no authorization is needed or the status is known, otherwise after the status
 * change. Each of these paths sets the tracking flag first and then activates. Activation raises
 * an event that releases the queued reports; later reports go straight to the SDK. All steps share
 * one state object owned by the engine.
 */
#include "gm/social/nvx_facebook_controller.hpp"

#include <utility>

#include "gm/authorization/nvx_gm_idfa_controller.hpp"
#include "gm/invariant_culture.hpp"
#include "platform/engine/engine.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/time/time.hpp"

namespace NuvixFacebook {
namespace {

using NuvixGM::IDFAAuthorizationStatus;
using NuvixGM::InvariantCulture;
using NuvixGM::NvxGmIDFAController;

struct FacebookState {
    platform::Event<> activated;
    bool isActivated = false;
    bool isFirstSession = false;
    bool initializeRan = false;
    // Set only while the tracking prompt's answer is awaited; an empty handle means there is no
    // subscription.
    platform::EventHandle authorizationHandle;
    NuvixLog::NvxLog log{"NvxFacebookController", NuvixLog::DebugLevels::Debug};
};

FacebookState& state() { return platform::Engine::current().service<FacebookState>(); }

platform::SocialSdk& sdk() { return platform::Social::sdk(); }

}  // namespace

platform::Event<>& NvxFacebookController::Activated() { return state().activated; }
bool NvxFacebookController::IsActivated() { return state().isActivated; }
bool NvxFacebookController::IsFirstSession() { return state().isFirstSession; }
NuvixLog::NvxLog& NvxFacebookController::Log() { return state().log; }

void NvxFacebookController::AddStartHook(platform::Engine& engine) { engine.addStartHook(&Initialize); }

void NvxFacebookController::Initialize() {
    auto& s = state();
    if (s.initializeRan) return;  // once per run
    s.initializeRan = true;

    // Presence of the key decides, not its value, so the stored 0 already marks later runs as not
    // first. The check has to precede the write below.
    s.isFirstSession = !platform::Prefs::hasKey(IsFirstSessionKey);
    if (s.isFirstSession) {
        platform::Prefs::setInt(IsFirstSessionKey, 0);
        Report(FirstOpenEvent);  // held back until the activation
    }
    // An SDK that is already up is not initialized again, so the follow-up that InitCallback would
    // do is called here.
    if (sdk().isInitialized()) {
        OnInitialize();
        s.log.Debug("Facebook SDK is already INITIALIZED!", "Initialize");
        return;
    }
    sdk().init(&InitCallback, &OnHideGame);
    s.log.Debug("Initializing Facebook SDK", "Initialize");
}

void NvxFacebookController::InitCallback() {
    const bool initialized = sdk().isInitialized();
    Log().Debug(std::string("Facebook initialize result: ") + InvariantCulture::FormatBool(initialized));
    if (initialized) {
        OnInitialize();
    } else {
        // Nothing is activated; held-back reports stay pending.
        Log().Error("Failed to Initialize the Facebook SDK");
    }
}

void NvxFacebookController::OnHideGame(bool isGameShown) {
    // The argument is true when the game is visible again: false freezes scaled time at 0, true
    // sets it to 1.
    platform::Time::setTimeScale(isGameShown ? 1.0f : 0.0f);
}

void NvxFacebookController::OnInitialize() {
    if (!NvxGmIDFAController::IsAuthorizationNeeded()) {
        sdk().setAdvertiserTrackingEnabled(true);
        ActivateApp();
        return;
    }
    const IDFAAuthorizationStatus status = NvxGmIDFAController::IDFAAuthorizationStatus();
    if (status == IDFAAuthorizationStatus::NotDetermined) {
        Log().Debug("Wait for authorization!");
        auto& s = state();
        // Keeps a single subscription if this is reached again while still waiting.
        if (!s.authorizationHandle) {
            s.authorizationHandle = NvxGmIDFAController::AuthorizationStatusChanged().add(
                [](IDFAAuthorizationStatus changed) { OnAuthorizationStatusChanged(changed); });
        }
        return;
    }
    const bool enabled = status == IDFAAuthorizationStatus::Authorized;
    Log().Debug(std::string("AdvertiserTrackingEnabled: ") + InvariantCulture::FormatBool(enabled));
    sdk().setAdvertiserTrackingEnabled(enabled);
    ActivateApp();
}

void NvxFacebookController::OnAuthorizationStatusChanged(IDFAAuthorizationStatus idfaAuthorizationStatus) {
    auto& s = state();
    // Clears the stored handle and unsubscribes in one step, so a later status change does not
    // activate the app a second time.
    NvxGmIDFAController::AuthorizationStatusChanged().remove(std::exchange(s.authorizationHandle, {}));
    const bool enabled = idfaAuthorizationStatus == IDFAAuthorizationStatus::Authorized;
    s.log.Debug(std::string("FacebookAdvertiserTrackingEnabled: ") + InvariantCulture::FormatBool(enabled));
    sdk().setAdvertiserTrackingEnabled(enabled);
    ActivateApp();
}

void NvxFacebookController::ActivateApp() {
    auto& s = state();
    sdk().activateApp();
    s.log.Info("Facebook activated");
    // Set before the event is raised, so a handler that reports something during the raise runs it
    // at once instead of queuing for an activation that has already happened.
    s.isActivated = true;
    s.activated.raise();
}

void NvxFacebookController::DoAfterActivated(std::function<void()> action) {
    if (!action) return;
    if (state().isActivated) {
        action();
        return;
    }
    // A one-shot subscription: the handler looks up its own handle while it is being called and
    // removes itself after the action, so another raise would not repeat it.
    Activated().add([action = std::move(action)] {
        auto& event = Activated();
        const platform::EventHandle self = event.currentHandle();
        action();
        event.remove(self);
    });
}

void NvxFacebookController::Report(std::string eventName, std::optional<float> valueToSum,
                                   std::optional<Parameters> parameters) {
    // The event's data is moved into the closure because it may run long after the caller has
    // returned.
    DoAfterActivated([eventName = std::move(eventName), valueToSum, parameters = std::move(parameters)] {
        Log().Debug(eventName + " logged", "Report");
        sdk().logAppEvent(eventName, valueToSum, parameters ? &*parameters : nullptr);
    });
}

void NvxFacebookController::ReportFirstLevelCompleted() {
    if (platform::Prefs::getInt(FirstLevelCompletedKey, 0) == 1) return;
    // Set before the event goes out: at most once per install, even if the app ends before the
    // activation.
    platform::Prefs::setInt(FirstLevelCompletedKey, 1);
    Report(FirstLevelCompletedEvent);
}

}  // namespace NuvixFacebook
