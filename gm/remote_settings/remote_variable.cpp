#include "gm/remote_settings/remote_variable.hpp"

#include <utility>

#include "gm/nvx_gm.hpp"

namespace NuvixGM::RemoteSettings {

RemoteVariable::RemoteVariable(std::string remoteKey, DynamicValue defaultValue)
    : _remoteKey(std::move(remoteKey)), _defaultValue(defaultValue), _value(std::move(defaultValue)) {}

RemoteVariable::~RemoteVariable() {
    // The store may already be gone at the end of the run.
    if (NvxRemoteSettingsProvider* store = _store.get())
        store->RemoteSettingsReceived.remove(_receivedHandle);
}

void RemoteVariable::Bind() {
    // Without a key the variable keeps its default for ever.
    if (_remoteKey.empty()) return;
    NvxRemoteSettingsProvider& store = NvxGm::RemoteSettings();
    _store = &store;
    TryUpdateValue();
    _receivedHandle = store.RemoteSettingsReceived.add([this](bool) { TryUpdateValue(); });
}

void RemoteVariable::TryUpdateValue() {
    NvxRemoteSettingsProvider* store = _store.get();
    if (!store || !store->IsRemoteSettingsReceived()) return;
    if (!store->HasKey(_remoteKey)) {
        _log.Error("Key: '" + _remoteKey + "' does not exist in QelRemoteSettings.");
        return;
    }
    UpdateValue(*store);
    _isUpdated = true;
    ValueUpdated.raise();
}

}  // namespace NuvixGM::RemoteSettings
