/*
 * Presents the base class's variant as optional text, refreshed by the base through UpdateValue.
 */
#pragma once

#include <optional>
#include <string>

#include "gm/remote_settings/remote_variable.hpp"

namespace NuvixGM::RemoteSettings {

// A remote text (may be none).
class RemoteString final : public RemoteVariable {
public:
    RemoteString(std::string remoteKey, std::optional<std::string> defaultValue);
    ~RemoteString() override = default;

    std::optional<std::string> Default() const {
        return std::get<std::optional<std::string>>(DefaultValue());
    }
    // Returns a copy, so the caller's text stays valid when an update replaces the stored value.
    std::optional<std::string> Current() const { return std::get<std::optional<std::string>>(Value()); }
    // Hides the base's conversion to the same type; both give the current text.
    operator std::optional<std::string>() const { return Current(); }  // NOLINT: read like a plain value

    std::optional<std::string> ConvertToString() const override;

protected:
    void UpdateValue(NvxRemoteSettingsProvider& store) override;
};

}  // namespace NuvixGM::RemoteSettings
