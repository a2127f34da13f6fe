/*
 * Carries a game's handshake settings between three forms: the GameConfig in use, a stored JSON
 * version and a partial change sent to the dashboard. of() takes a version from a config,
 * applyChange() checks a change and lays it over a copy of the current version, and applyTo()
 * writes a version back into a config. fromJson() reads stored text by running it through
 * applyChange() over an empty version, so stored versions meet the same checks as new changes.
 * differences() compares two versions through toJson(), so a member added there shows up in the
 * comparison too.
 */
#include "tracker/dashboard/game_settings_change.hpp"

#include <algorithm>

namespace tracker::dashboard {

using nlohmann::ordered_json;

// A config holds one group for everybody, so it lands in fixedAbTestGroup and abTestGroups stays
// unset. Note and author stay empty.
GameSettingsVersion GameSettingsVersion::of(const GameConfig& game) {
    GameSettingsVersion v;
    // Null settings become an empty object, so later merges and comparisons see an object with no
    // keys.
    v.settings = game.remoteSettings.is_null() ? ordered_json::object() : game.remoteSettings;
    v.gameSettings = game.gameSettings;
    v.qualitySetting = game.qualitySetting;
    v.abTestId = game.abTestId;
    v.fixedAbTestGroup = game.abTestGroup;
    return v;
}

// The three optional numbers are written as null when unset, which applyChange() reads as "clear".
// The fixed group, note and author are left out instead.
std::string GameSettingsVersion::toJson() const {
    ordered_json j = ordered_json::object();
    j["settings"] = settings;
    j["gameSettings"] = gameSettings;
    j["qualitySetting"] = qualitySetting ? ordered_json(*qualitySetting) : ordered_json(nullptr);
    j["abTestId"] = abTestId ? ordered_json(*abTestId) : ordered_json(nullptr);
    j["abTestGroups"] = abTestGroups ? ordered_json(*abTestGroups) : ordered_json(nullptr);
    if (fixedAbTestGroup) j["abTestGroup"] = *fixedAbTestGroup;
    if (!note.empty()) j["note"] = note;
    if (!changedBy.empty()) j["changedBy"] = changedBy;
    return j.dump();
}

// Gives nothing for text that is not a JSON object or that applyChange() refuses. The reason for a
// refusal is dropped.
std::optional<GameSettingsVersion> GameSettingsVersion::fromJson(std::string_view text) {
    const ordered_json j = ordered_json::parse(text, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    GameSettingsVersion v;
    ordered_json change = j;
    const std::string changedBy =
        j.contains("changedBy") && j["changedBy"].is_string() ? j["changedBy"].get<std::string>() : "";
    // applyChange() refuses members it does not know, and the author is one of them, so it is
    // taken out here and put back on the result.
    change.erase("changedBy");
    // A fixed group is not something a change may set, so it goes straight into the base version.
    // Both test members must then leave the change as well: naming either one makes applyChange()
    // drop the fixed group.
    if (const auto it = j.find("abTestGroup"); it != j.end() && it->is_number_integer()) {
        v.fixedAbTestGroup = it->get<std::int32_t>();
        change.erase("abTestGroup");
        change.erase("abTestGroups");
        v.abTestId = j.value("abTestId", 0);
        change.erase("abTestId");
    }
    std::string error;
    auto read = applyChange(v, change.dump(), &error);
    // Set only now because applyChange() clears the author of the version it builds.
    if (read) read->changedBy = changedBy;
    return read;
}

// Overwrites all handshake fields, also with empty values, so nothing of an earlier version
// remains in `game`. A fixed group takes precedence over a group count, and a test id with neither
// ends the test.
void GameSettingsVersion::applyTo(GameConfig& game) const {
    game.remoteSettings = settings;
    game.gameSettings = gameSettings;
    game.qualitySetting = qualitySetting;
    if (abTestId && fixedAbTestGroup) {
        game.abTestId = abTestId;
        game.abTestGroup = fixedAbTestGroup;
    } else if (abTestId && abTestGroups) {
        game.abTestId = abTestId;
        game.abTestGroup = std::nullopt;  // chosen per player
    } else {
        game.abTestId = std::nullopt;
        game.abTestGroup = std::nullopt;
    }
}

namespace {

// Returns false so that a caller can report and leave in one statement. `error` may be null when
// the caller does not want the text.
bool fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

// An optional whole number within [low, high]; null clears it.
bool readBounded(const ordered_json& change, const char* name, std::int64_t low, std::int64_t high,
                 std::optional<std::int32_t>& out, std::string* error) {
    // A member that is not named leaves `out` alone and counts as success; only an explicit null
    // clears it.
    const auto it = change.find(name);
    if (it == change.end()) return true;
    if (it->is_null()) {
        out.reset();
        return true;
    }
    if (!it->is_number_integer()) {
        return fail(error, std::string("\"") + name + "\" must be a whole number or null");
    }
    // Read as 64 bits and checked before narrowing; 4294967297 cast straight to 32 bits would
    // become 1 and pass as valid.
    const auto value = it->get<std::int64_t>();
    if (value < low || value > high) {
        return fail(error, std::string("\"") + name + "\" must be from " + std::to_string(low) + " to " +
                               std::to_string(high));
    }
    out = static_cast<std::int32_t>(value);
    return true;
}

}  // namespace

std::optional<GameSettingsVersion> applyChange(const GameSettingsVersion& current,
                                               std::string_view changeJson, std::string* error) {
    // The last argument turns exceptions off, so bad text gives a discarded value that the next
    // check refuses.
    const ordered_json change = ordered_json::parse(changeJson, nullptr, false);
    if (change.is_discarded() || !change.is_object()) {
        fail(error, "the change must be one JSON object");
        return std::nullopt;
    }
    static constexpr std::string_view kMembers[] = {"settings", "gameSettings", "qualitySetting",
                                                    "abTestId", "abTestGroups", "note"};
    // Refusing unknown names keeps a misspelt member from being ignored silently. It also means
    // that a change cannot name its own author or set a fixed group.
    for (const auto& [name, value] : change.items()) {
        if (std::find(std::begin(kMembers), std::end(kMembers), name) == std::end(kMembers)) {
            fail(error, "unknown member \"" + name + "\"");
            return std::nullopt;
        }
    }
    // All work is done on this copy, so a refusal at any later step leaves `current` as it was and
    // no half-applied version gets out.
    GameSettingsVersion next = current;
    next.note.clear();  // a note and an author belong to one version
    next.changedBy.clear();
    if (const auto it = change.find("note"); it != change.end()) {
        // The limit counts bytes, not characters, so text outside ASCII reaches it sooner. Exactly
        // 1000 is accepted.
        if (!it->is_string() || it->get<std::string>().size() > 1000) {
            fail(error, "\"note\" must be a text of at most 1000 bytes");
            return std::nullopt;
        }
        next.note = it->get<std::string>();
    }
    if (const auto it = change.find("settings"); it != change.end()) {
        if (!it->is_object()) {
            fail(error, "\"settings\" must be an object");
            return std::nullopt;
        }
        // Keys the client declares keep their type; others may be any plain value. Keys not
        // named keep their value; null takes a key out.
        static const ordered_json declared = defaultRemoteSettings();
        ordered_json merged = next.settings.is_object() ? next.settings : ordered_json::object();
        for (const auto& [key, value] : it->items()) {
            // Comes before the type check so that null can take out a declared key as well.
            // Erasing a key that is not there does nothing.
            if (value.is_null()) {
                merged.erase(key);
                continue;
            }
            if (value.is_object() || value.is_array()) {
                fail(error, "remote setting \"" + key + "\" must be a text, number or true/false");
                return std::nullopt;
            }
            const auto known = declared.find(key);
            if (known == declared.end()) {
                merged[key] = value;  // the game's own key
                continue;
            }
            // The order matters, because a whole number also counts as a number in the library. A
            // key declared as a whole number refuses 1.5, while one declared with a fraction
            // accepts both 1.5 and 2. The message below walks the same order and must change along
            // with it.
            const bool sameType = known->is_boolean()          ? value.is_boolean()
                                  : known->is_number_integer() ? value.is_number_integer()
                                  : known->is_number()         ? value.is_number()
                                                               : value.is_string();
            if (!sameType) {
                fail(error, "remote setting \"" + key + "\" must be " +
                                (known->is_boolean()          ? "true or false"
                                 : known->is_number_integer() ? "a whole number"
                                 : known->is_number()         ? "a number"
                                                              : "a text"));
                return std::nullopt;
            }
            merged[key] = value;
        }
        next.settings = std::move(merged);
    }
    if (const auto it = change.find("gameSettings"); it != change.end()) {
        if (!it->is_object()) {
            fail(error, "\"gameSettings\" must be an object");
            return std::nullopt;
        }
        // Members not named keep their current value.
        ordered_json merged = next.gameSettings;
        // Merges one level deep: a nested object replaces the old one whole. Unlike in "settings",
        // a null is stored as a value and does not remove the key.
        for (const auto& [key, value] : it->items()) merged[key] = value;
        std::string why;
        // Checks the merged object and not just the change, so members that must fit together are
        // judged with the values kept from before.
        if (!validateGameSettings(merged, &why)) {
            fail(error, "game settings: " + why);
            return std::nullopt;
        }
        next.gameSettings = std::move(merged);
    }
    // Must come before the pair check below, which skips versions with a fixed group. Naming
    // either test member is enough to end that group, even with null.
    if (change.contains("abTestId") || change.contains("abTestGroups")) next.fixedAbTestGroup.reset();
    // Stops at the first refusal, so `error` tells of that one alone.
    if (!readBounded(change, "qualitySetting", 1, 10, next.qualitySetting, error) ||
        !readBounded(change, "abTestId", 1, 2147483647, next.abTestId, error) ||
        !readBounded(change, "abTestGroups", 2, 100, next.abTestGroups, error)) {
        return std::nullopt;
    }
    // Looks at the merged result, so a change may name one member if the current version has the
    // other. From test 3 with a fixed group, {"abTestGroups":2} passes and keeps id 3, but
    // {"abTestId":4} alone is refused because no group count is set.
    if (!next.fixedAbTestGroup && next.abTestId.has_value() != next.abTestGroups.has_value()) {
        fail(error, "\"abTestId\" and \"abTestGroups\" go together (null both to end the test)");
        return std::nullopt;
    }
    return next;
}

std::vector<SettingsDifference> differences(const GameSettingsVersion& before,
                                            const GameSettingsVersion& after) {
    ordered_json a = ordered_json::parse(before.toJson());
    ordered_json b = ordered_json::parse(after.toJson());
    // These describe the version and not the answer, so a new note alone counts as no difference.
    for (const char* own : {"note", "changedBy"}) {
        a.erase(own);
        b.erase(own);
    }
    std::vector<SettingsDifference> out;
    const auto compare = [&out](const std::string& path, const ordered_json& x, const ordered_json& y) {
        if (x != y) out.push_back({path, x, y});
    };
    // Keys of `x` in their order, then those found only in `y`, so the listing follows the order
    // of the stored members. A side that is not an object adds no keys.
    const auto keysOf = [](const ordered_json& x, const ordered_json& y) {
        std::vector<std::string> keys;
        for (const ordered_json* side : {&x, &y}) {
            if (!side->is_object()) continue;
            for (const auto& [key, value] : side->items()) {
                if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
            }
        }
        return keys;
    };
    // A missing key reads as null, so a key that is absent on one side and null on the other gives
    // no entry.
    const auto at = [](const ordered_json& x, const std::string& key) {
        return x.is_object() && x.contains(key) ? x.at(key) : ordered_json(nullptr);
    };
    for (const std::string& member : keysOf(a, b)) {
        const ordered_json x = at(a, member), y = at(b, member);
        // One object side is enough to go key by key; the other side then reads as null for each
        // key.
        if ((member == "settings" || member == "gameSettings") && (x.is_object() || y.is_object())) {
            for (const std::string& key : keysOf(x, y)) compare(member + "." + key, at(x, key), at(y, key));
        } else {
            compare(member, x, y);
        }
    }
    return out;
}

std::int32_t abTestGroupOf(std::int64_t playerId, std::int32_t testId, std::int32_t groups) {
    if (groups < 1) return 1;
    // The same formula runs in SQL for the per-group funnel; keep the two in step.
    const std::int64_t mixed = (playerId * 7919 + static_cast<std::int64_t>(testId) * 104729) % groups;
    // % keeps the sign of its left side, so the remainder is lifted into 0..groups-1 before 1 is
    // added. Player 6 in test 3 with 2 groups: 47514 + 314187 = 361701, remainder 1, group 2. A
    // remainder of -63 with 100 groups becomes 37, giving group 38.
    return static_cast<std::int32_t>((mixed + groups) % groups) + 1;
}

}  // namespace tracker::dashboard
