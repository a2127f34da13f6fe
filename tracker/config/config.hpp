#pragma once

#include "tracker/config/secret_key.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tracker {

// What the tracker tells the clients of one game.
struct GameConfig {
    std::int32_t gameId = 1;
    SecretKey secretKey;
    // Sent as JSON text under "gameSettings" / "settings" in the handshake answer; a null
    // remoteSettings leaves "settings" out.
    nlohmann::ordered_json gameSettings = nlohmann::ordered_json::object();
    nlohmann::ordered_json remoteSettings = nlohmann::ordered_json::object();
    std::optional<std::int32_t> qualitySetting;
    // Either both or neither.
    std::optional<std::int32_t> abTestId;
    std::optional<std::int32_t> abTestGroup;
};

struct TrackerConfig {
    std::vector<GameConfig> games;

    const GameConfig* findGame(std::int32_t gameId) const;
    GameConfig* findGame(std::int32_t gameId);
};

// Game settings a fresh tracker hands out: progress and live tuning on, legacy ad counters.
nlohmann::ordered_json defaultGameSettings();
// Remote settings with every key the client declares, at the client's own defaults.
nlohmann::ordered_json defaultRemoteSettings();
GameConfig defaultGame(std::int32_t gameId, SecretKey secretKey = {});

// Reads a config file (format in the README). A game's "secretKeyFile" is read relative to
// the file's directory. A game without one keeps an unset key for the caller to fill in.
std::optional<TrackerConfig> loadConfigFile(const std::filesystem::path& path, std::string* error = nullptr);
std::optional<TrackerConfig> parseConfig(std::string_view json, const std::filesystem::path& baseDir,
                                         std::string* error = nullptr);

// Checks a game settings object against the keys and types the client reads.
bool validateGameSettings(const nlohmann::ordered_json& settings, std::string* error = nullptr);

// The key is the file's text without trailing line breaks and blanks; empty is refused.
std::optional<SecretKey> readSecretKeyFile(const std::filesystem::path& path, std::string* error = nullptr);
// Creates `path` (mode 0600) holding a fresh random key unless it exists; then reads it.
std::optional<SecretKey> readOrCreateSecretKeyFile(const std::filesystem::path& path,
                                                   std::string* error = nullptr);

}  // namespace tracker
