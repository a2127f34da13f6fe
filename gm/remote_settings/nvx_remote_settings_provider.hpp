#pragma once
// Typed lookups of the settings the tracker sends with the handshake. A store
// tells its users twice that it is ready: at once through
// RemoteSettingsReceived (remote variables re-read themselves), and one
// fixed-step duration later through Initialized.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gm/value_conversion.hpp"
#include "platform/core/event.hpp"
#include "platform/core/object_ref.hpp"
#include "runtime/log/nvx_log.hpp"
#include "runtime/utils/json_value.hpp"

namespace NuvixGM::RemoteSettings {

class NvxRemoteSettingsProvider {
public:
    static constexpr const char* InitializationCoroutineKey = "gmRemoteSettingsInitialization";

    virtual ~NvxRemoteSettingsProvider() = default;
    NvxRemoteSettingsProvider(const NvxRemoteSettingsProvider&) = delete;
    NvxRemoteSettingsProvider& operator=(const NvxRemoteSettingsProvider&) = delete;

    // Raised one fixed-step duration (game time) after each signal.
    platform::Event<bool> Initialized;
    // Raised at once on each signal.
    platform::Event<bool> RemoteSettingsReceived;
    NuvixLog::NvxLog Log{"NvxRemoteSettingsProvider", NuvixLog::DebugLevels::Info};

    bool IsInitialized() const { return _isInitialized; }
    // The outcome of the latest signal; false before any.
    bool IsRemoteSettingsReceived() const { return _isRemoteSettingsReceived; }

    virtual bool HasKey(std::string_view key) = 0;
    virtual std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0) = 0;
    virtual float GetFloat(std::string_view key, float defaultValue = 0.0f) = 0;
    virtual bool GetBool(std::string_view key, bool defaultValue = false) = 0;
    virtual std::optional<std::string> GetString(std::string_view key,
                                                 std::optional<std::string> defaultValue = std::string()) = 0;
    // The map under the key, or a copy of `defaultValue` (which must be a map).
    virtual NuvixUtils::JsonValue GetObject(std::string_view key,
                                            const NuvixUtils::JsonValue& defaultValue) = 0;

    // The list under the key with its elements converted to T (see
    // ValueConversion; elements that do not convert are left out, a none
    // element stays only where T can hold none), or a copy of `defaultValue`
    // when nothing is left.
    template <class T>
    std::vector<T> GetArray(std::string_view key, const std::vector<T>& defaultValue);

    // Now when initialized, else once on the next Initialized, whatever its outcome.
    void DoAfterInitialized(std::function<void()> action);

    const platform::Lifetime& lifetime() const { return _lifetime; }

protected:
    NvxRemoteSettingsProvider() = default;

    // The list to convert, or null (after logging why) when the lookup gives the default.
    virtual const NuvixUtils::JsonValue* FindList(std::string_view key) = 0;

    // The signal: records the outcome, raises RemoteSettingsReceived and
    // schedules Initialized one fixed step later.
    void SetRemoteSettingsReceived(bool isSuccess = true);
    // Whether any signal has been given yet.
    bool HasSignalled() const { return _hasSignalled; }

private:
    bool _isInitialized = false;
    bool _hasSignalled = false;
    bool _isRemoteSettingsReceived = false;
    platform::Lifetime _lifetime;
};

template <class T>
std::vector<T> NvxRemoteSettingsProvider::GetArray(std::string_view key, const std::vector<T>& defaultValue) {
    const NuvixUtils::JsonValue* list = FindList(key);
    if (!list) return defaultValue;
    std::vector<T> converted;
    converted.reserve(list->size());
    for (const NuvixUtils::JsonValue& element : list->asList()) {
        if (auto value = ValueConversion::To<T>(element)) converted.push_back(std::move(*value));
    }
    return converted.empty() ? defaultValue : converted;
}

}  // namespace NuvixGM::RemoteSettings
