#include "gm/remote_settings/remote_float.hpp"

#include <utility>

#include "gm/invariant_culture.hpp"

namespace NuvixGM::RemoteSettings {

RemoteFloat::RemoteFloat(std::string remoteKey, float defaultValue)
    : RemoteVariable(std::move(remoteKey), std::move(defaultValue)) {
    Bind();
}

std::optional<std::string> RemoteFloat::ConvertToString() const {
    return InvariantCulture::FormatGeneral(Current());
}

// The zero value, not this variable's default: a value that does not convert reads as zero.
void RemoteFloat::UpdateValue(NvxRemoteSettingsProvider& store) {
    SetValue(store.GetFloat(RemoteKey(), 0.0f));
}

}  // namespace NuvixGM::RemoteSettings
