#pragma once
// What the client knows about the install: the game's credentials, the device
// identity, the facts kept across runs in the preference store and the A/B
// test membership the server assigns. One per run, created by the controller
// and kept by the hub as NvxGm::Config().

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/event.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/time/date_time.hpp"
#include "runtime/log/nvx_log.hpp"

namespace NuvixGM {

class NvxGmConfig {
public:
    static constexpr const char* InitialLaunchTimeKey = "gmInitialLaunchTime";
    static constexpr const char* IsFirstSessionKey = "gmIsFirstTime";
    static constexpr const char* LastActiveAtKey = "gmLastActiveAt";
    static constexpr const char* IsAttributionUpdatedKey = "gmIsAttributionUpdated";
    static constexpr const char* PushTokenKey = "gmPushToken";
    static constexpr const char* IsPushTokenSentKey = "gmIsPushTokenSent";
    static constexpr const char* DeviceIdKey = "gmDeviceId";
    static constexpr const char* AdvertisingIdUpdatedKey = "gmAdvertisingIdUpdated";
    // The platform's answer when ad tracking is limited.
    static constexpr const char* ZeroAdvertisingId = "00000000-0000-0000-0000-000000000000";

    // Raised each time a usable advertising identifier arrives (one set per process).
    static platform::Event<>& AdvertisingIdReceived();

    // Reads or creates the device id, notes the first session and asks the
    // platform for the advertising identifier.
    NvxGmConfig(std::int32_t gameId, std::string secretKey);
    NvxGmConfig(const NvxGmConfig&) = delete;
    NvxGmConfig& operator=(const NvxGmConfig&) = delete;

    std::int32_t GameId() const { return _gameId; }
    // Sent with every request; never logged.
    const std::string& SecretKey() const { return _secretKey; }
    const std::string& DeviceId() const { return _deviceId; }
    const std::string& DeviceModel() const { return _deviceModel; }
    const std::string& DeviceOs() const { return _deviceOs; }
    const std::string& Language() const { return _language; }
    bool IsFirstSession() const { return _isFirstSession; }

    // None until the platform answers.
    std::optional<std::string> AdvertisingId;

    std::int32_t AbTestId() const { return _abTestId; }
    void SetAbTestId(std::int32_t value) { _abTestId = value; }
    std::int32_t AbTestGroup() const { return _abTestGroup; }
    void SetAbTestGroup(std::int32_t value) { _abTestGroup = value; }

    // 1 on iPhone, 2 on Android, otherwise NvxGm::SimulatePlatform().
    int PlatformId() const;
    std::uint8_t Environment() const { return 3; }
    // The application's version as a number (see ParseClientVersion).
    float ClientVersion() const;
    // Whole days since the first launch.
    int UserAge() const;

    // Read: the stored date at midnight, or the current UTC time when nothing
    // readable is stored. Writing InitialLaunchTime converts to UTC first;
    // writing LastActiveAt stores the value's own date.
    platform::DateTime InitialLaunchTime() const;
    void SetInitialLaunchTime(platform::DateTime value);
    platform::DateTime LastActiveAt() const;
    void SetLastActiveAt(platform::DateTime value);

    bool IsAttributionUpdated() const;
    void SetIsAttributionUpdated(bool value);
    std::optional<std::string> PushToken() const;
    void SetPushToken(std::string_view value);
    bool IsPushTokenSent() const;
    void SetIsPushTokenSent(bool value);
    std::string SavedDeviceId() const;
    void SetSavedDeviceId(std::string_view value);
    bool IsAdvertisingIdUpdated() const;
    void SetIsAdvertisingIdUpdated(bool value);

    std::string GetNonEmptyRefSource() const { return "NotIntegrated"; }

    // The platform's answer to the advertising-identifier request.
    void OnAdvertisingIdReceived(const std::string& advertisingId, bool trackingEnabled,
                                 const std::string& error);

    // The leading "major.minor" decimal of a version string: "1.12" -> 1.12,
    // "1.2.3" -> 1.2, "2" -> 2, "7b" -> 7; 0 when it does not start with a digit.
    static float ParseClientVersion(std::string_view version);
    // The name from the client's fixed language list, else "Unknown".
    static std::string LanguageName(std::string_view systemLanguage);

    const platform::Lifetime& lifetime() const { return _lifetime; }

    NuvixLog::NvxLog Log;

private:
    std::int32_t _gameId;
    std::string _secretKey;
    std::string _deviceId;
    std::string _deviceModel;
    std::string _deviceOs;
    std::string _language;
    bool _isFirstSession = false;
    std::int32_t _abTestId = 0;
    std::int32_t _abTestGroup = 0;
    platform::Lifetime _lifetime;
};

}  // namespace NuvixGM
