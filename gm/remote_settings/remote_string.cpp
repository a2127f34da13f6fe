#include "gm/remote_settings/remote_string.hpp"

#include <utility>

namespace NuvixGM::RemoteSettings {

RemoteString::RemoteString(std::string remoteKey, std::optional<std::string> defaultValue)
    : RemoteVariable(std::move(remoteKey), std::move(defaultValue)) {
    Bind();
}

std::optional<std::string> RemoteString::ConvertToString() const { return Current(); }

// The zero value, not this variable's default: a value that does not convert reads as zero.
void RemoteString::UpdateValue(NvxRemoteSettingsProvider& store) {
    SetValue(store.GetString(RemoteKey(), std::string()));
}

}  // namespace NuvixGM::RemoteSettings
