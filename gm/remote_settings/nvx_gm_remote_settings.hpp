#pragma once
// The remote settings store: takes the "settings" text of the handshake
// answer, keeps the last one received in the preference store under the same
// key, and falls back to that copy when the first handshake cannot happen or
// fails (offline mode). Reached through NvxGm::RemoteSettings().

#include "gm/initialization_status.hpp"
#include "gm/nvx_gm_game_settings.hpp"
#include "gm/remote_settings/nvx_remote_settings_provider.hpp"

namespace NuvixGM::RemoteSettings {

class NvxGmRemoteSettings final : public NvxRemoteSettingsProvider {
public:
    // Subscribes to the hub's Initialized and StatusChanged.
    NvxGmRemoteSettings();

    bool HasKey(std::string_view key) override;
    std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0) override;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) override;
    bool GetBool(std::string_view key, bool defaultValue = false) override;
    std::optional<std::string> GetString(std::string_view key,
                                         std::optional<std::string> defaultValue = std::string()) override;
    NuvixUtils::JsonValue GetObject(std::string_view key, const NuvixUtils::JsonValue& defaultValue) override;

    // The hub's handshake succeeded: take its "settings".
    void QelGmOnInitialized(const NuvixUtils::JsonValue& parameters, Models::NvxGmGameSettings& gameSettings);
    // Offline mode on the first WaitingToConnectInternet or Failed.
    void QelGmOnStatusChanged(InitializationStatus initializationStatus);
    // Loads the saved copy and signals whether there was one.
    void InitializeInOfflineMode();

protected:
    const NuvixUtils::JsonValue* FindList(std::string_view key) override;

private:
    static constexpr const char* _remoteSettingsKey = "settings";

    // The found value's text, or nothing (after the not-received error when
    // nothing was received).
    std::optional<std::string> FindText(std::string_view key);
    bool CheckReceived();
    // Parses settings text; anything but a map (or a parse error) is an empty map.
    static NuvixUtils::JsonValue ParseSettings(std::string_view text);

    NuvixUtils::JsonValue _settings;
    platform::EventHandle _initializedHandle;
    platform::EventHandle _statusChangedHandle;
};

}  // namespace NuvixGM::RemoteSettings
