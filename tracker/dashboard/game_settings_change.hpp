#pragma once
// A change of what the tracker answers a game's handshake, as the dashboard takes it:
// {"settings":{...},"gameSettings":{...},"qualitySetting":7,"abTestId":3,"abTestGroups":2},
// each member optional. Applied over the current values, it gives the next version.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tracker/config/config.hpp"

namespace tracker::dashboard {

// What a game's handshake answers with; stored whole as one version.
struct GameSettingsVersion {
    nlohmann::ordered_json settings = nlohmann::ordered_json::object();
    nlohmann::ordered_json gameSettings = nlohmann::ordered_json::object();
    std::optional<std::int32_t> qualitySetting;
    std::optional<std::int32_t> abTestId;
    std::optional<std::int32_t> abTestGroups;
    // A group every player gets, as a config file sets it; a change of the test ends it.
    std::optional<std::int32_t> fixedAbTestGroup;
    // Why and by whom this version was made; not part of any answer.
    std::string note;
    std::string changedBy;

    static GameSettingsVersion of(const GameConfig& game);
    std::string toJson() const;
    static std::optional<GameSettingsVersion> fromJson(std::string_view text);
    void applyTo(GameConfig& game) const;
};

// Validates `changeJson` and applies it over `current`; nothing on error, with a message
// fit to show the studio. Its "note" member becomes the next version's note.
std::optional<GameSettingsVersion> applyChange(const GameSettingsVersion& current,
                                               std::string_view changeJson, std::string* error);

// What changed from `before` to `after`: one entry per member, and per key of "settings" and
// "gameSettings"; a side without the value is null.
struct SettingsDifference {
    std::string path;  // "qualitySetting", "settings.speed"
    nlohmann::ordered_json before;
    nlohmann::ordered_json after;
};
std::vector<SettingsDifference> differences(const GameSettingsVersion& before,
                                            const GameSettingsVersion& after);

// The A/B group (1..groups) of a player: fixed by player and test, spread evenly.
std::int32_t abTestGroupOf(std::int64_t playerId, std::int32_t testId, std::int32_t groups);

}  // namespace tracker::dashboard
