/*
 * Gives the variant held by the base class a boolean face, with the base deciding when UpdateValue
 * runs.
 */
#pragma once

#include <string>

#include "gm/remote_settings/remote_variable.hpp"

namespace NuvixGM::RemoteSettings {

// A remote boolean.
class RemoteBool final : public RemoteVariable {
public:
    RemoteBool(std::string remoteKey, bool defaultValue);
    ~RemoteBool() override = default;

    // The std::get cannot throw here, since the constructor stores a bool as the default.
    bool Default() const { return std::get<bool>(DefaultValue()); }
    bool Current() const { return std::get<bool>(Value()); }
    operator bool() const { return Current(); }  // NOLINT: read like a plain value

    std::optional<std::string> ConvertToString() const override;

protected:
    void UpdateValue(NvxRemoteSettingsProvider& store) override;
};

}  // namespace NuvixGM::RemoteSettings
