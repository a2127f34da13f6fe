/*
 * Carries the client from scene load to readiness, then relays engine notifications. OnAwake
 * prepares the logger, the hub and the quality subscription; OnFirstFrame builds the config,
 * starts the hub and queues AfterInitialized, which runs once the remote settings have set the
 * initialized flag. That flag and the static events share one ControllerState held by the engine,
 * while the config and the tuner reference belong to the controller. The hub has to be created in
 * OnAwake before Initialize uses it.
 */
#include "gm/nvx_gm_controller_base.hpp"

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <typeinfo>
#include <utility>

#include "gm/authorization/nvx_gm_idfa_controller.hpp"
#include "gm/invariant_culture.hpp"
#include "gm/nvx_gm.hpp"
#include "gm/remote_settings/nvx_remote_settings_provider.hpp"
#include "gm/services/nvx_gm_live_tune.hpp"
#include "platform/app/application.hpp"
#include "platform/app/screen.hpp"
#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/time/time.hpp"
#include "runtime/routines/coroutine_controller.hpp"
#include "runtime/utils/internet_connection_controller.hpp"

namespace NuvixGM {
namespace {

// Reached through the current engine, so the static accessors work without a controller instance.
struct ControllerState {
    platform::Event<> initialized;
    platform::Event<bool> pauseStateChanged;
    platform::Event<bool> focusStateChanged;
    platform::Event<> applicationQuit;
    platform::Event<> updateRequired;
    platform::Event<int, int> resolutionChanged;
    bool isInitialized = false;
};

ControllerState& state() { return platform::Engine::current().service<ControllerState>(); }

// "NuvixGames::NvxGmController" -> "NvxGmController".
std::string plainClassName(const std::type_info& type) {
    int status = 0;
    // The demangler returns a malloc'ed buffer, so it has to be released with free rather than
    // delete.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    // When demangling fails, the raw type name is used; the fallback keeps the log name usable.
    std::string full = status == 0 && name ? std::string(name.get()) : std::string(type.name());
    const auto separator = full.rfind("::");
    return separator == std::string::npos ? full : full.substr(separator + 2);
}

}  // namespace

NvxGmControllerBase::NvxGmControllerBase(NvxGmControllerSettings settings)
    : _gameId(settings.gameId),
      _secretKey(std::move(settings.secretKey)),
      _gameSettings(std::move(settings.gameSettings)),
      // The first use of the remote settings store: it subscribes to the hub before anything else.
      _idfaAuthenticationOnInitialize("idfaAuthenticationOnInitialize", true) {}

NvxGmControllerBase::~NvxGmControllerBase() = default;

platform::Event<>& NvxGmControllerBase::Initialized() { return state().initialized; }
platform::Event<bool>& NvxGmControllerBase::PauseStateChanged() { return state().pauseStateChanged; }
platform::Event<bool>& NvxGmControllerBase::FocusStateChanged() { return state().focusStateChanged; }
platform::Event<>& NvxGmControllerBase::ApplicationQuit() { return state().applicationQuit; }
platform::Event<>& NvxGmControllerBase::UpdateRequired() { return state().updateRequired; }
platform::Event<int, int>& NvxGmControllerBase::ResolutionChanged() { return state().resolutionChanged; }

bool NvxGmControllerBase::IsInitialized() { return state().isInitialized; }

void NvxGmControllerBase::SetIsInitialized(bool value) {
    auto& s = state();
    // Setting the same value again raises nothing, so a repeated completion does not notify
    // subscribers twice.
    if (s.isInitialized == value) return;
    // Stored before the event is raised because the handlers added by DoAfterInitialized test the
    // flag and would otherwise skip their action.
    s.isInitialized = value;
    s.initialized.raise();
}

// An empty action is ignored. Otherwise it runs inside this call when the flag is already set, so
// callers must be ready for it to finish before this returns.
void NvxGmControllerBase::DoAfterInitialized(std::function<void()> action) {
    if (!action) return;
    if (IsInitialized()) {
        action();
        return;
    }
    Initialized().add([action = std::move(action)] {
        // The event is also raised when the flag goes back to false; the action then stays
        // subscribed and waits for the next change to true.
        if (!IsInitialized()) return;
        auto& event = Initialized();
        const platform::EventHandle self = event.currentHandle();
        action();
        // Removal comes after the call because the subscribed closure owns the action being run.
        event.remove(self);
    });
}

void NvxGmControllerBase::OnAwake() {
    sceneObject().dontDestroyOnLoad();
    _firstFrame = true;
    // Set here and not in the constructor: while the base constructor runs, typeid(*this) would
    // still name the base class.
    Log = NuvixLog::NvxLog(plainClassName(typeid(*this)), NuvixLog::DebugLevels::Debug);
    platform::ObjectRef<NvxGmControllerBase> self(this);
    // Clears the flag that keeps OnPause and OnFocus from raising events. The callback holds an
    // ObjectRef because the controller may be destroyed before it runs.
    NuvixCoroutine::CoroutineController::DoAfterFixedUpdate([self] {
        NvxGmControllerBase* controller = self.get();
        if (!controller) return;
        controller->_firstFrame = false;
        controller->Log.Debug("First frame finished!");
    });
    NuvixUtils::InternetConnectionController::Initialize();
    // Every HTTPS request of the engine validates the server's certificate chain
    // (platform::HttpRequest cannot be told otherwise), so there is no policy to set.
    // The trusted CAs are read here, while the scene loads, rather than in the frame
    // of the first request (a few tens of milliseconds).
    platform::Engine::current().http();

    std::string appStoreId;
    // Android and the Windows editor use the application identifier as store id, iPhone takes the
    // one from the settings, and other platforms leave the text empty.
    switch (platform::Application::platform()) {
    case platform::RuntimePlatform::Android:
    case platform::RuntimePlatform::WindowsEditor:
        appStoreId = platform::Application::identifier();
        break;
    case platform::RuntimePlatform::IPhonePlayer:
        appStoreId = _gameSettings.AppStoreId;
        break;
    default:
        break;
    }
    // The temporary is created for what its constructor does; the rest of this code reaches NvxGm
    // through static functions.
    NvxGm{Models::NvxGmGameSettings(std::move(appStoreId), _gameSettings.LegacyMarketingEnabled,
                                    _gameSettings.SubscriptionEnabled,
                                    _gameSettings.PersistentProgressEnabled)};

    if (NvxGmLiveTune* liveTune = NvxGm::LiveTune()) {
        _liveTune = liveTune;
        // The handler captures a plain this, so the handle is kept for OnDestroyed to unsubscribe.
        // An override of OnDestroyed must call the base version, or the tuner could call into a
        // destroyed controller.
        _qualityHandle = liveTune->QualitySettingsApplied.add(
            [this](int qualitySetting) { OnQualitySettingsApplied(qualitySetting); });
    }
}

void NvxGmControllerBase::start() { OnFirstFrame(); }
void NvxGmControllerBase::onDestroy() { OnDestroyed(); }
void NvxGmControllerBase::onApplicationPause(bool pauseStatus) { OnPause(pauseStatus); }
void NvxGmControllerBase::onApplicationFocus(bool hasFocus) { OnFocus(hasFocus); }
void NvxGmControllerBase::onApplicationQuit() { OnQuit(); }

void NvxGmControllerBase::OnFirstFrame() {
    Initialize();
    // If the flag is already set when Initialize returns, AfterInitialized runs right here;
    // otherwise it waits for the event.
    DoAfterInitialized([self = platform::ObjectRef<NvxGmControllerBase>(this)] {
        if (NvxGmControllerBase* controller = self.get()) controller->AfterInitialized();
    });
}

void NvxGmControllerBase::Initialize() {
    Log.Debug("Initializing");
    _config = std::make_shared<NvxGmConfig>(_gameId, _secretKey);
    // Registered before the hub starts, so the flag is set even if the settings become ready
    // during NvxGm::Initialize.
    NvxGm::RemoteSettings().DoAfterInitialized([] { SetIsInitialized(true); });
    NvxGm::Initialize(_config);
}

void NvxGmControllerBase::AfterInitialized() {
    if (_idfaAuthenticationOnInitialize) NvxGmIDFAController::TryToInitiateAuthorization(true, true, {});
    // Compared with a set true, so both false and "not known" pass without raising UpdateRequired.
    if (IsUpdateRequired() == std::optional<bool>(true)) {
        Log.Error("Min Client Version requirement does NOT satisfied!");
        UpdateRequired().raise();
    }
}

std::optional<bool> NvxGmControllerBase::IsUpdateRequired() {
    if (!NvxGm::IsInitialized()) {
        Log.Error("Nuvix GM is not initialized yet!");
        return std::nullopt;
    }
    const float clientVersion = NvxGm::Config()->ClientVersion();
    const float minClientVersion = NvxGm::GameSettings().MinClientVersion();
    if (Log.Shows(NuvixLog::DebugLevels::Debug)) {
        Log.Debug("ClientVersion: " + InvariantCulture::FormatGeneral(clientVersion));
        Log.Debug("MinClientVersion: " + InvariantCulture::FormatGeneral(minClientVersion));
    }
    // An equal version is accepted: a client at 1.2 needs an update for a minimum of 1.3 but not
    // for 1.2. The default minimum of 0 never asks for one, as ParseClientVersion gives no
    // negative numbers.
    return minClientVersion > clientVersion;
}

void NvxGmControllerBase::OnPause(bool pauseStatus) {
    Log.Debug(std::string("OnApplicationPause: ") + InvariantCulture::FormatBool(pauseStatus));
    // Saved before the first-frame check, so the time is kept even when the event is held back.
    // The config is null until Initialize has run.
    if (pauseStatus && _config) _config->SetLastActiveAt(platform::Time::utcNow());
    if (_firstFrame) {
        Log.Debug("On first frame. Will not fire Pause event.");
        return;
    }
    PauseStateChanged().raise(pauseStatus);
}

void NvxGmControllerBase::OnFocus(bool hasFocus) {
    Log.Debug(std::string("OnApplicationFocus: ") + InvariantCulture::FormatBool(hasFocus));
    if (_firstFrame) {
        Log.Debug("On first frame. Will not fire Focus event.");
        return;
    }
    FocusStateChanged().raise(hasFocus);
}

void NvxGmControllerBase::OnQuit() {
    if (_config) _config->SetLastActiveAt(platform::Time::utcNow());
    ApplicationQuit().raise();
}

void NvxGmControllerBase::OnQualitySettingsApplied(int qualitySetting) {
    // Setting 10 gives 18/18 and keeps the initial size; setting 1 gives 9/18, so 1920 by 1080
    // becomes 960 by 540. The scale applies to the size at start, so repeated settings do not
    // compound.
    const float multiplier = static_cast<float>(qualitySetting + 8) / 18.0f;
    if (Log.Shows(NuvixLog::DebugLevels::Debug)) {
        Log.Debug("QualitySetting: " + std::to_string(qualitySetting) +
                      "\nMultiplier: " + InvariantCulture::FormatGeneral(multiplier),
                  "ApplyQualitySettings");
    }
    NvxGmLiveTune* liveTune = _liveTune.get();
    const int initialWidth = liveTune ? liveTune->InitialWidth() : 0;
    const int initialHeight = liveTune ? liveTune->InitialHeight() : 0;
    // Rounded half to even, the platform's default rounding.
    const int width = static_cast<int>(std::nearbyint(multiplier * static_cast<float>(initialWidth)));
    // Half to even means that 0.5 times 1125, which is 562.5, becomes 562.
    const int height = static_cast<int>(std::nearbyint(multiplier * static_cast<float>(initialHeight)));
    // Applied whether or not the size differs, so going back to setting 10 restores the initial
    // size although ResolutionChanged is not raised for it.
    platform::Screen::setResolution(width, height, true);
    Log.Debug("Resolution is set. W: " + std::to_string(width) + ", H: " + std::to_string(height));
    // Compared with the size at start, not with the previous resolution.
    if (width != initialWidth || height != initialHeight) {
        Log.Debug("Resolution is changed!");
        ResolutionChanged().raise(width, height);
    }
}

void NvxGmControllerBase::OnDestroyed() {
    // The reference is empty if the tuner has already gone, and then there is nothing left to
    // unsubscribe from.
    if (NvxGmLiveTune* liveTune = _liveTune.get()) liveTune->QualitySettingsApplied.remove(_qualityHandle);
}

}  // namespace NuvixGM
