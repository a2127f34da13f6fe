#pragma once
// The component through which the engine drives the client. One sits in the
// boot scene, on a scene object of its own, as NuvixGames::NvxGmController.
// At creation it keeps its object across scene loads, starts the
// connectivity watcher and creates the hub; on its first frame it starts the
// handshake; once the remote settings are in it declares the client
// initialized and checks the installed version. It turns the engine's pause,
// focus and quit notifications into events of its own (silent during the
// first fixed-step duration) and applies the tuner's quality settings as a
// screen resolution.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gm/game_settings.hpp"
#include "gm/nvx_gm_config.hpp"
#include "gm/remote_settings/remote_bool.hpp"
#include "platform/core/event.hpp"
#include "platform/core/object_ref.hpp"
#include "runtime/log/nvx_log.hpp"
#include "runtime/utils/singleton_behaviour.hpp"

namespace NuvixGM {

class NvxGmLiveTune;

// The values the game's authors set on the controller.
struct NvxGmControllerSettings {
    std::int32_t gameId = 0;  // the game's id at the tracker; 0 is refused
    std::string secretKey;    // issued by the tracker for the game; never logged
    Models::GameSettings gameSettings;
};

class NvxGmControllerBase : public NuvixUtils::SingletonBehaviour<NvxGmControllerBase> {
public:
    ~NvxGmControllerBase() override;

    // One set per process.
    static platform::Event<>& Initialized();
    static platform::Event<bool>& PauseStateChanged();
    static platform::Event<bool>& FocusStateChanged();
    static platform::Event<>& ApplicationQuit();
    static platform::Event<>& UpdateRequired();
    static platform::Event<int, int>& ResolutionChanged();

    // The client is ready for use: the remote settings store is initialized.
    static bool IsInitialized();
    // Now when initialized, else once on the next Initialized.
    static void DoAfterInitialized(std::function<void()> action);

    // Whether the installed version is below the server's minimum; nothing
    // while the hub is not initialized.
    std::optional<bool> IsUpdateRequired();

    // Read-only remote switch: start the authorization flow after initialization.
    const RemoteSettings::RemoteBool& IdfaAuthenticationOnInitialize() const {
        return _idfaAuthenticationOnInitialize;
    }
    // Only its ValueUpdated can be reached from here; its value is the store's business.
    RemoteSettings::RemoteBool& IdfaAuthenticationOnInitialize() { return _idfaAuthenticationOnInitialize; }

    NuvixLog::NvxLog Log{"NvxGmControllerBase", NuvixLog::DebugLevels::Debug};

protected:
    explicit NvxGmControllerBase(NvxGmControllerSettings settings);

    // The engine's hooks, forwarded to the handlers below.
    void start() override;
    void onDestroy() override;
    void onApplicationPause(bool pauseStatus) override;
    void onApplicationFocus(bool hasFocus) override;
    void onApplicationQuit() override;

    void OnAwake() override;
    virtual void OnDestroyed();
    virtual void OnFirstFrame();
    virtual void OnPause(bool pauseStatus);
    virtual void OnFocus(bool hasFocus);
    virtual void OnQuit();
    virtual void OnQualitySettingsApplied(int qualitySetting);

private:
    static void SetIsInitialized(bool value);
    void Initialize();
    void AfterInitialized();

    // Editor-set, never changed by code.
    std::int32_t _gameId;
    std::string _secretKey;
    Models::GameSettings _gameSettings;

    bool _firstFrame = false;
    RemoteSettings::RemoteBool _idfaAuthenticationOnInitialize;
    std::shared_ptr<NvxGmConfig> _config;
    platform::ObjectRef<NvxGmLiveTune> _liveTune;
    platform::EventHandle _qualityHandle;
};

}  // namespace NuvixGM
