#pragma once
// A typed value with a compiled-in default that the tracker can override
// through the remote settings. Declared once with its key and default, it
// re-reads itself whenever the store signals success and has the key.
//
//   RemoteBool authenticate{"idfaAuthenticationOnInitialize", true};
//   if (authenticate) { ... }

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "gm/remote_settings/nvx_remote_settings_provider.hpp"
#include "platform/core/event.hpp"
#include "platform/core/object_ref.hpp"
#include "runtime/log/nvx_log.hpp"

namespace NuvixGM::RemoteSettings {

class RemoteVariable {
public:
    // The kinds of value a remote variable holds.
    using DynamicValue = std::variant<std::int32_t, float, bool, std::optional<std::string>>;

    virtual ~RemoteVariable();
    RemoteVariable(const RemoteVariable&) = delete;
    RemoteVariable& operator=(const RemoteVariable&) = delete;

    // Raised after each update from the remote settings.
    platform::Event<> ValueUpdated;

    bool IsUpdated() const { return _isUpdated; }
    const std::string& RemoteKey() const { return _remoteKey; }
    const DynamicValue& DefaultValue() const { return _defaultValue; }
    const DynamicValue& Value() const { return _value; }

    std::optional<std::string> ToString() const { return ConvertToString(); }
    operator std::optional<std::string>() const {
        return ConvertToString();
    }  // NOLINT: as the client reads it
    virtual std::optional<std::string> ConvertToString() const = 0;

protected:
    RemoteVariable(std::string remoteKey, DynamicValue defaultValue);

    // Called by each subclass at the end of its constructor, once UpdateValue
    // can run: reads the settings if they are there and subscribes to the store.
    void Bind();
    // Value = the store's lookup for the type, with the type's zero value as default.
    virtual void UpdateValue(NvxRemoteSettingsProvider& store) = 0;
    void SetValue(DynamicValue value) { _value = std::move(value); }

private:
    void TryUpdateValue();

    NuvixLog::NvxLog _log{"RemoteVariable", NuvixLog::DebugLevels::Info};
    std::string _remoteKey;
    DynamicValue _defaultValue;
    DynamicValue _value;
    bool _isUpdated = false;
    platform::ObjectRef<NvxRemoteSettingsProvider> _store;
    platform::EventHandle _receivedHandle;
};

}  // namespace NuvixGM::RemoteSettings
