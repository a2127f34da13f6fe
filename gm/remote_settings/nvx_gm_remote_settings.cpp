/*
 * Turns the outcome of the handshake into one settings map that the typed getters read. A
 * successful handshake parses and saves the text, an offline start parses the saved text, and both
 * finish by signalling through the base class. The getters check that signal first and give
 * defaults until it reports success. Scalars are then converted by way of their text, while
 * objects and lists are taken straight from the map.
 */
#include "gm/remote_settings/nvx_gm_remote_settings.hpp"

#include "gm/invariant_culture.hpp"
#include "gm/nvx_gm.hpp"
#include "platform/prefs/prefs.hpp"
#include "runtime/utils/json.hpp"
#include "runtime/utils/json_text.hpp"

namespace NuvixGM::RemoteSettings {

using NuvixUtils::JsonValue;
using platform::Prefs;

// _settings is a map from the start and ParseSettings returns nothing else, so the lookups always
// search a map.
NvxGmRemoteSettings::NvxGmRemoteSettings() : _settings(JsonValue::Map({})) {
    _initializedHandle = NvxGm::Initialized().add(
        [this](const JsonValue& parameters, Models::NvxGmGameSettings& gameSettings) {
            QelGmOnInitialized(parameters, gameSettings);
        });
    _statusChangedHandle =
        NvxGm::StatusChanged().add([this](InitializationStatus status) { QelGmOnStatusChanged(status); });
}

void NvxGmRemoteSettings::QelGmOnInitialized(const JsonValue& parameters, Models::NvxGmGameSettings&) {
    // Once the handshake has succeeded, a later status change can no longer replace its settings
    // with the saved copy. A success after an offline start still arrives here, because offline
    // mode drops only the status subscription.
    NvxGm::Initialized().remove(_initializedHandle);
    NvxGm::StatusChanged().remove(_statusChangedHandle);
    const JsonValue* settings = parameters.find(_remoteSettingsKey);
    // Settings come as the text of an object; an object itself stands for its compact text.
    // A null or a list is no settings at all.
    std::optional<std::string> text;
    if (settings && settings->isMap()) {
        text = NuvixUtils::ToCompactJson(*settings);
    } else if (settings && !settings->isList()) {
        text = ValueConversion::ToText(*settings);
    }
    // After an offline start the earlier signal stands, so its settings and outcome are kept.
    if (!text) {
        Log.Debug("Server did NOT return any RemoteSettings");
        // Waiters on Initialized must be released even without settings.
        if (!HasSignalled()) SetRemoteSettingsReceived(false);
        return;
    }
    // Must precede the signal, which raises RemoteSettingsReceived at once and makes listeners
    // read the new map.
    _settings = ParseSettings(*text);
    Prefs::setString(_remoteSettingsKey, *text);
    SetRemoteSettingsReceived(true);
}

void NvxGmRemoteSettings::QelGmOnStatusChanged(InitializationStatus initializationStatus) {
    if (initializationStatus != InitializationStatus::WaitingToConnectInternet &&
        initializationStatus != InitializationStatus::Failed) {
        return;
    }
    // Removed first, so that a Failed after WaitingToConnectInternet does not load the copy and
    // signal a second time.
    NvxGm::StatusChanged().remove(_statusChangedHandle);
    InitializeInOfflineMode();
}

void NvxGmRemoteSettings::InitializeInOfflineMode() {
    // Success means that a copy exists, not that it parses: an unreadable one signals true with an
    // empty map.
    const bool isSuccess = Prefs::hasKey(_remoteSettingsKey);
    if (isSuccess) _settings = ParseSettings(Prefs::getString(_remoteSettingsKey));
    SetRemoteSettingsReceived(isSuccess);
}

JsonValue NvxGmRemoteSettings::ParseSettings(std::string_view text) {
    try {
        JsonValue parsed = NuvixUtils::Json::Deserialize(text);
        if (parsed.isMap()) return parsed;
    } catch (const NuvixUtils::JsonParseError&) {
        // An unreadable copy holds no keys; the store still signals.
    }
    return JsonValue::Map({});
}

// Also fails after a signal that reported false, since the flag holds the latest outcome.
bool NvxGmRemoteSettings::CheckReceived() {
    if (IsRemoteSettingsReceived()) return true;
    Log.Error("QelRemoteSettings did NOT received!");
    return false;
}

// Nothing received, a missing key and a value without text all come back as nullopt, which the
// callers turn into their default.
std::optional<std::string> NvxGmRemoteSettings::FindText(std::string_view key) {
    if (!CheckReceived()) return std::nullopt;
    const JsonValue* value = _settings.find(key);
    if (!value) return std::nullopt;
    return ValueConversion::ToText(*value);
}

bool NvxGmRemoteSettings::HasKey(std::string_view key) {
    if (!CheckReceived()) return false;
    return _settings.find(key) != nullptr;
}

std::int32_t NvxGmRemoteSettings::GetInt(std::string_view key, std::int32_t defaultValue) {
    const auto text = FindText(key);
    if (!text) return defaultValue;
    // Text that is no 32-bit integer counts like a missing key: with a default of 7, "abc" gives
    // 7.
    return InvariantCulture::ParseInt32(*text).value_or(defaultValue);
}

float NvxGmRemoteSettings::GetFloat(std::string_view key, float defaultValue) {
    const auto text = FindText(key);
    if (!text) return defaultValue;
    return InvariantCulture::ParseFloat(*text).value_or(defaultValue);
}

bool NvxGmRemoteSettings::GetBool(std::string_view key, bool defaultValue) {
    const auto text = FindText(key);
    if (!text) return defaultValue;
    return InvariantCulture::ParseBool(*text).value_or(defaultValue);
}

std::optional<std::string> NvxGmRemoteSettings::GetString(std::string_view key,
                                                          std::optional<std::string> defaultValue) {
    auto text = FindText(key);
    return text ? std::move(text) : std::move(defaultValue);
}

JsonValue NvxGmRemoteSettings::GetObject(std::string_view key, const JsonValue& defaultValue) {
    if (!CheckReceived()) return defaultValue;
    const JsonValue* value = _settings.find(key);
    return value && value->isMap() ? *value : defaultValue;
}

// The pointer leads into _settings and is good only until that map is replaced; GetArray converts
// the elements straight away.
const JsonValue* NvxGmRemoteSettings::FindList(std::string_view key) {
    if (!CheckReceived()) return nullptr;
    const JsonValue* value = _settings.find(key);
    if (!value) return nullptr;
    if (!value->isList()) {
        Log.Error("Incoming object is NOT list!!!!");
        return nullptr;
    }
    return value;
}

}  // namespace NuvixGM::RemoteSettings
