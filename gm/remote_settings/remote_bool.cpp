#include "gm/remote_settings/remote_bool.hpp"

#include <utility>

#include "gm/invariant_culture.hpp"

namespace NuvixGM::RemoteSettings {

RemoteBool::RemoteBool(std::string remoteKey, bool defaultValue)
    : RemoteVariable(std::move(remoteKey), std::move(defaultValue)) {
    Bind();
}

std::optional<std::string> RemoteBool::ConvertToString() const {
    return std::string(InvariantCulture::FormatBool(Current()));
}

// The zero value, not this variable's default: a value that does not convert reads as zero.
void RemoteBool::UpdateValue(NvxRemoteSettingsProvider& store) {
    SetValue(store.GetBool(RemoteKey(), false));
}

}  // namespace NuvixGM::RemoteSettings
