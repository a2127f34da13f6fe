#pragma once
// The settings file: the values a game's authors set on the client controller
// (game id, tracker, game settings record), in JSON, every member optional:
//
//   {"gameId": 1, "trackerUrl": "https://127.0.0.1:8443/tracker",
//    "caFile": "ca.pem", "secretKeyFile": "key.txt", "appVersion": "1.0",
//    "gameSettings": {"AppStoreId": "", "PersistentProgressEnabled": false,
//                     "SubscriptionEnabled": false, "LegacyMarketingEnabled": true}}
//
// The secret key itself never goes in here, only the path of its file.
// Relative paths are taken from the settings file's own directory.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace skydive {

// The game settings record as set for the shipped game; the client turns it
// into its own game settings at start.
struct LaunchGameSettings {
    std::string AppStoreId;  // matters on iPhone only
    bool PersistentProgressEnabled = false;
    bool SubscriptionEnabled = false;
    bool LegacyMarketingEnabled = true;

    bool operator==(const LaunchGameSettings&) const = default;
};

inline constexpr std::int32_t kDefaultGameId = 1;
inline constexpr std::string_view kDefaultTrackerUrl = "https://127.0.0.1:8443/tracker";
inline constexpr std::string_view kDefaultAppVersion = "1.0";

struct SettingsFile {
    std::optional<std::int32_t> gameId;
    std::optional<std::string> trackerUrl;
    std::optional<std::filesystem::path> caFile;
    std::optional<std::filesystem::path> secretKeyFile;
    std::optional<std::string> appVersion;
    LaunchGameSettings gameSettings;  // the defaults above, with the file's members applied
};

struct SettingsError {
    std::string message;  // starts with the file's name
};

using SettingsResult = std::variant<SettingsFile, SettingsError>;

// baseDir resolves relative paths; sourceName names the file in messages.
// Checks types and unknown members only: what the values mean (a valid URL, a
// readable file) is checked once everything is merged.
SettingsResult parseSettingsFile(std::string_view text, std::string_view sourceName,
                                 const std::filesystem::path& baseDir);

SettingsResult loadSettingsFile(const std::filesystem::path& path);

}  // namespace skydive
