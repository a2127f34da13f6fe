/*
 * Presents the base class's variant as a 32-bit integer, which the base refreshes through
 * UpdateValue.
 */
#pragma once

#include <cstdint>
#include <string>

#include "gm/remote_settings/remote_variable.hpp"

namespace NuvixGM::RemoteSettings {

// A remote 32-bit integer.
class RemoteInt final : public RemoteVariable {
public:
    RemoteInt(std::string remoteKey, std::int32_t defaultValue);
    ~RemoteInt() override = default;

    // Keeps the constructor's value even after updates; UpdateValue replaces only what Current
    // reads, so the two can differ.
    std::int32_t Default() const { return std::get<std::int32_t>(DefaultValue()); }
    std::int32_t Current() const { return std::get<std::int32_t>(Value()); }
    operator std::int32_t() const { return Current(); }  // NOLINT: read like a plain value

    std::optional<std::string> ConvertToString() const override;

protected:
    void UpdateValue(NvxRemoteSettingsProvider& store) override;
};

}  // namespace NuvixGM::RemoteSettings
