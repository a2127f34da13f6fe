/*
 * Reads and writes the base class's variant as a float, while the base handles the key and the
 * subscription.
 */
#pragma once

#include <string>

#include "gm/remote_settings/remote_variable.hpp"

namespace NuvixGM::RemoteSettings {

// A remote float.
class RemoteFloat final : public RemoteVariable {
public:
    RemoteFloat(std::string remoteKey, float defaultValue);
    ~RemoteFloat() override = default;

    float Default() const { return std::get<float>(DefaultValue()); }
    float Current() const { return std::get<float>(Value()); }
    // Each conversion reads the stored value anew, so a later update shows at the next use.
    operator float() const { return Current(); }  // NOLINT: read like a plain value

    std::optional<std::string> ConvertToString() const override;

protected:
    void UpdateValue(NvxRemoteSettingsProvider& store) override;
};

}  // namespace NuvixGM::RemoteSettings
