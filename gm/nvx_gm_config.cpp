/*
 * Gathers what identifies this install, partly in members and partly in the preference store. The
 * constructor settles the device id, language, model, system and first-session mark at once, then
 * requests the advertising identifier; the answer reaches OnAdvertisingIdReceived later and is
 * announced through an event held by the engine. Flags, dates and the push token are not cached:
 * their getters and setters go to Prefs on each call, flags as 0 or 1 and dates as text.
 */
#include "gm/nvx_gm_config.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

#include "gm/british_long_date.hpp"
#include "gm/invariant_culture.hpp"
#include "gm/nvx_gm.hpp"
#include "platform/app/application.hpp"
#include "platform/engine/engine.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/time/time.hpp"
#include "runtime/utils/device_utility.hpp"

namespace NuvixGM {
namespace {

using platform::Prefs;

// Kept as a service of the current engine rather than in a config object, so code can subscribe
// before an NvxGmConfig exists.
struct ConfigEvents {
    platform::Event<> advertisingIdReceived;
};

// The size is spelled out: an extra name without raising 43 does not compile, while a size larger
// than the list leaves empty entries at the end that LanguageName would match against an empty
// input.
constexpr std::array<std::string_view, 43> kLanguages = {
    "Afrikaans",
    "Arabic",
    "Basque",
    "Belarusian",
    "Bulgarian",
    "Catalan",
    "Chinese",
    "Czech",
    "Danish",
    "Dutch",
    "English",
    "Estonian",
    "Faroese",
    "Finnish",
    "French",
    "German",
    "Greek",
    "Hebrew",
    "Hungarian",
    "Icelandic",
    "Indonesian",
    "Italian",
    "Japanese",
    "Korean",
    "Latvian",
    "Lithuanian",
    "Norwegian",
    "Polish",
    "Portuguese",
    "Romanian",
    "Russian",
    "SerboCroatian",
    "Slovak",
    "Slovenian",
    "Spanish",
    "Swedish",
    "Thai",
    "Turkish",
    "Ukrainian",
    "Vietnamese",
    "ChineseSimplified",
    "ChineseTraditional",
    "Unknown",
};

// A missing key reads as 0 and so as false; a stored number other than 1 is false too.
bool readFlag(const char* key) { return Prefs::getInt(key, 0) == 1; }
void writeFlag(const char* key, bool value) { Prefs::setInt(key, value ? 1 : 0); }

// The fallback is not written back, so without a readable date each call returns a later time.
platform::DateTime readDate(const char* key) {
    if (Prefs::hasKey(key)) {
        if (auto date = BritishLongDate::Parse(Prefs::getString(key))) return *date;
    }
    return platform::Time::utcNow();
}

}  // namespace

platform::Event<>& NvxGmConfig::AdvertisingIdReceived() {
    return platform::Engine::current().service<ConfigEvents>().advertisingIdReceived;
}

NvxGmConfig::NvxGmConfig(std::int32_t gameId, std::string secretKey)
    : Log("NvxGmConfig", NuvixLog::DebugLevels::Debug), _gameId(gameId), _secretKey(std::move(secretKey)) {
    _deviceId = SavedDeviceId();
    // An empty saved id counts as missing. Storing the new one at once makes later runs reuse it
    // instead of asking the device again.
    if (_deviceId.empty()) {
        _deviceId = NuvixUtils::DeviceUtility::GetDeviceUniqueId();
        SetSavedDeviceId(_deviceId);
    }
    _language = LanguageName(platform::Application::systemLanguage());
    _deviceModel = NuvixUtils::DeviceUtility::GetDeviceModel();
    _deviceOs = NuvixUtils::DeviceUtility::GetDeviceOs();
    // Only the presence of the key matters; the 0 written below is never read here. The launch
    // time is set in the same branch, so later sessions leave it alone.
    if (Prefs::hasKey(IsFirstSessionKey)) {
        _isFirstSession = false;
    } else {
        _isFirstSession = true;
        Prefs::setInt(IsFirstSessionKey, 0);
        SetInitialLaunchTime(platform::Time::utcNow());
    }
    // The answer comes in a later frame; this object may be gone by then.
    platform::ObjectRef<NvxGmConfig> self(this);
    platform::Application::requestAdvertisingIdentifierAsync(
        [self](const std::string& advertisingId, bool trackingEnabled, const std::string& error) {
            if (NvxGmConfig* config = self.get())
                config->OnAdvertisingIdReceived(advertisingId, trackingEnabled, error);
        });
}

int NvxGmConfig::PlatformId() const {
    switch (platform::Application::platform()) {
    case platform::RuntimePlatform::IPhonePlayer:
        return 1;
    case platform::RuntimePlatform::Android:
        return 2;
    default:
        return NvxGm::SimulatePlatform();
    }
}

float NvxGmConfig::ClientVersion() const { return ParseClientVersion(platform::Application::version()); }

int NvxGmConfig::UserAge() const {
    // The stored launch date reads back as midnight, so the count runs from the start of that UTC
    // day: a first launch at 23:00 gives 25 hours, and an age of 1, at 01:00 the next night.
    const double days = (platform::Time::utcNow() - InitialLaunchTime()).totalDays();
    return static_cast<int>(std::trunc(days));
}

platform::DateTime NvxGmConfig::InitialLaunchTime() const { return readDate(InitialLaunchTimeKey); }

void NvxGmConfig::SetInitialLaunchTime(platform::DateTime value) {
    if (value.kind() != platform::DateTimeKind::Utc) {
        // Local (and unspecified) times are shifted by the machine's current offset.
        const platform::TimeSpan offset = platform::Time::now() - platform::Time::utcNow();
        // The shift can change the stored day: at UTC+2, 01:00 on the 5th becomes 23:00 on the
        // 4th. The result is marked Utc so that it is not shifted again.
        value = platform::DateTime((value - offset).ticks(), platform::DateTimeKind::Utc);
    }
    Prefs::setString(InitialLaunchTimeKey, BritishLongDate::Format(value));
}

platform::DateTime NvxGmConfig::LastActiveAt() const { return readDate(LastActiveAtKey); }

void NvxGmConfig::SetLastActiveAt(platform::DateTime value) {
    Prefs::setString(LastActiveAtKey, BritishLongDate::Format(value));
}

bool NvxGmConfig::IsAttributionUpdated() const { return readFlag(IsAttributionUpdatedKey); }
void NvxGmConfig::SetIsAttributionUpdated(bool value) { writeFlag(IsAttributionUpdatedKey, value); }

std::optional<std::string> NvxGmConfig::PushToken() const {
    // Keeps "never stored" apart from a stored empty token, which is returned as a set value.
    if (!Prefs::hasKey(PushTokenKey)) return std::nullopt;
    return Prefs::getString(PushTokenKey);
}
void NvxGmConfig::SetPushToken(std::string_view value) { Prefs::setString(PushTokenKey, value); }

bool NvxGmConfig::IsPushTokenSent() const { return readFlag(IsPushTokenSentKey); }
void NvxGmConfig::SetIsPushTokenSent(bool value) { writeFlag(IsPushTokenSentKey, value); }

std::string NvxGmConfig::SavedDeviceId() const { return Prefs::getString(DeviceIdKey); }
void NvxGmConfig::SetSavedDeviceId(std::string_view value) { Prefs::setString(DeviceIdKey, value); }

bool NvxGmConfig::IsAdvertisingIdUpdated() const { return readFlag(AdvertisingIdUpdatedKey); }
void NvxGmConfig::SetIsAdvertisingIdUpdated(bool value) { writeFlag(AdvertisingIdUpdatedKey, value); }

void NvxGmConfig::OnAdvertisingIdReceived(const std::string& advertisingId, bool trackingEnabled,
                                          const std::string& /*error*/) {
    if (Log.Shows(NuvixLog::DebugLevels::Debug)) {
        Log.Debug("Advertising Id Received. Id: " + advertisingId +
                  ", TrackingEnabled: " + InvariantCulture::FormatBool(trackingEnabled));
    }
    if (advertisingId == ZeroAdvertisingId) return;
    // Assigned before the event is raised, so a handler can already read the identifier from the
    // config.
    AdvertisingId = advertisingId;
    AdvertisingIdReceived().raise();
}

float NvxGmConfig::ParseClientVersion(std::string_view version) {
    version = InvariantCulture::Trim(version);
    // Marks the end of the numeric prefix; everything from there on is ignored.
    std::size_t end = 0;
    while (end < version.size() && version[end] >= '0' && version[end] <= '9') ++end;
    if (end == 0) return 0.0f;
    // The point is taken only when a digit follows it, so "1." and "1.x" both give 1, and the
    // second scan stops at the next point, so "1.12.3" gives 1.12.
    if (end + 1 < version.size() && version[end] == '.' && version[end + 1] >= '0' &&
        version[end + 1] <= '9') {
        ++end;
        while (end < version.size() && version[end] >= '0' && version[end] <= '9') ++end;
    }
    float value = 0.0f;
    // from_chars ignores the locale, so the point is the decimal separator on every device. A
    // number too large for a float reports an error and gives 0.
    const auto result = std::from_chars(version.data(), version.data() + end, value);
    return result.ec == std::errc{} ? value : 0.0f;
}

std::string NvxGmConfig::LanguageName(std::string_view systemLanguage) {
    for (std::string_view name : kLanguages) {
        // The match is exact, including case.
        if (name == systemLanguage) return std::string(name);
    }
    return "Unknown";
}

}  // namespace NuvixGM
