#include "gm/remote_settings/remote_int.hpp"

#include <utility>

namespace NuvixGM::RemoteSettings {

RemoteInt::RemoteInt(std::string remoteKey, std::int32_t defaultValue)
    : RemoteVariable(std::move(remoteKey), std::move(defaultValue)) {
    Bind();
}

std::optional<std::string> RemoteInt::ConvertToString() const { return std::to_string(Current()); }

// The zero value, not this variable's default: a value that does not convert reads as zero.
void RemoteInt::UpdateValue(NvxRemoteSettingsProvider& store) { SetValue(store.GetInt(RemoteKey(), 0)); }

}  // namespace NuvixGM::RemoteSettings
