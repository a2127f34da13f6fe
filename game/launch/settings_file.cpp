/*
 * Reads the JSON settings file into a SettingsFile, strictly: an unknown member or a wrong type is
 * an error that names the source. loadSettingsFile reads the text and hands it to
 * parseSettingsFile together with the file's directory, against which relative paths are resolved.
 * Members that are absent leave their fields untouched, so the caller can tell them from given
 * ones and apply its own defaults.
 */
#include "game/launch/settings_file.hpp"

#include <array>
#include <limits>
#include <nlohmann/json.hpp>

#include "game/launch/text_input.hpp"

namespace skydive {
namespace {

using nlohmann::json;

// A new top-level member has to be listed here as well as read in parseSettingsFile, or
// unknownMembers refuses it.
constexpr std::array<std::string_view, 6> kTopMembers{"gameId",        "trackerUrl", "caFile",
                                                      "secretKeyFile", "appVersion", "gameSettings"};
constexpr std::array<std::string_view, 4> kGameSettingsMembers{
    "AppStoreId", "PersistentProgressEnabled", "SubscriptionEnabled", "LegacyMarketingEnabled"};

// Gathers all unknown names into one message, so a file with several typing errors can be put
// right in one go. Returns nothing when each member is known.
template <std::size_t N>
std::optional<SettingsError> unknownMembers(const json& object, const std::array<std::string_view, N>& known,
                                            std::string_view where, std::string_view source) {
    std::string names;
    std::size_t count = 0;
    bool secretKeyGiven = false;
    for (const auto& [key, value] : object.items()) {
        bool isKnown = false;
        for (const std::string_view k : known) isKnown = isKnown || k == key;
        if (isKnown) continue;
        // Someone may well put the key itself in the file; the message then points to
        // "secretKeyFile". Only member names are quoted, not their values, so the key is not
        // repeated.
        secretKeyGiven = secretKeyGiven || key == "secretKey";
        if (count++ > 0) names += ", ";
        names += quoteForMessage(key);
    }
    if (count == 0) return std::nullopt;
    std::string message = std::string(source) + ": unknown " + (count == 1 ? "member " : "members ") + names +
                          " in " + std::string(where);
    if (secretKeyGiven) message += " (the key itself is not read from here: give \"secretKeyFile\")";
    return SettingsError{message};
}

SettingsError typeError(std::string_view source, std::string_view member, std::string_view expected) {
    return {std::string(source) + ": \"" + std::string(member) + "\" must be " + std::string(expected)};
}

// With a settings file conf/game.json, "key.txt" becomes conf/key.txt whatever the current
// directory is. An absolute path is kept, and with an empty baseDir a relative one stays relative
// to the current directory.
std::filesystem::path resolve(const std::filesystem::path& baseDir, const std::string& text) {
    const std::filesystem::path path(text);
    return path.is_relative() && !baseDir.empty() ? baseDir / path : path;
}

}  // namespace

SettingsResult parseSettingsFile(std::string_view text, std::string_view sourceName,
                                 const std::filesystem::path& baseDir) {
    json root;
    try {
        root = json::parse(text.begin(), text.end());
    } catch (const json::exception& e) {
        // Keep the reader's position and reason; drop its exception tag and the
        // text it last read, which could be anything (even a key pasted in by mistake).
        std::string what = e.what();
        // The library's text starts with a tag such as "[json.exception.parse_error.101] "; the 2
        // added to its position takes the bracket and the space away with it.
        if (const std::size_t tag = what.find("] ");
            what.starts_with("[json.exception") && tag != std::string::npos) {
            what.erase(0, tag + 2);
        }
        if (const std::size_t echo = what.find("; last read:"); echo != std::string::npos) {
            what.erase(echo);
        }
        return SettingsError{std::string(sourceName) + ": not valid JSON: " + escapeForMessage(what, 200)};
    }
    // An array or a plain number is valid JSON too, but the member lookups below need an object.
    if (!root.is_object()) return SettingsError{std::string(sourceName) + ": expected a JSON object"};
    if (auto error = unknownMembers(root, kTopMembers, "the settings", sourceName)) return *error;

    SettingsFile file;
    if (const auto it = root.find("gameId"); it != root.end()) {
        constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
        // The type is tested first, because get() throws on a non-number and nothing catches that
        // here. -1 and 1.0 are not stored as unsigned and so are refused. The range is compared in
        // 64 bits before the cast: 4294967297 would otherwise wrap to 1.
        const bool ok = (it->is_number_unsigned() && it->get<std::uint64_t>() >= 1 &&
                         it->get<std::uint64_t>() <= static_cast<std::uint64_t>(kMax));
        if (!ok) return typeError(sourceName, "gameId", "a whole number from 1 to 2147483647");
        file.gameId = static_cast<std::int32_t>(it->get<std::uint64_t>());
    }
    // Calls apply only for a string that is present. A missing member is no error, but null is, as
    // it is not a string.
    const auto readString = [&](const char* name, auto apply) -> std::optional<SettingsError> {
        const auto it = root.find(name);
        if (it == root.end()) return std::nullopt;
        if (!it->is_string()) return typeError(sourceName, name, "a string");
        apply(it->get<std::string>());
        return std::nullopt;
    };
    if (auto e = readString("trackerUrl", [&](std::string s) { file.trackerUrl = std::move(s); })) return *e;
    if (auto e = readString("caFile", [&](std::string s) { file.caFile = resolve(baseDir, s); })) return *e;
    if (auto e =
            readString("secretKeyFile", [&](std::string s) { file.secretKeyFile = resolve(baseDir, s); })) {
        return *e;
    }
    if (auto e = readString("appVersion", [&](std::string s) { file.appVersion = std::move(s); })) return *e;

    if (const auto it = root.find("gameSettings"); it != root.end()) {
        if (!it->is_object()) return typeError(sourceName, "gameSettings", "an object");
        if (auto error = unknownMembers(*it, kGameSettingsMembers, "\"gameSettings\"", sourceName)) {
            return *error;
        }
        LaunchGameSettings& gs = file.gameSettings;
        if (const auto m = it->find("AppStoreId"); m != it->end()) {
            if (!m->is_string()) return typeError(sourceName, "gameSettings.AppStoreId", "a string");
            gs.AppStoreId = m->get<std::string>();
        }
        // Pairs each flag's name with the field it sets; the pointers go into file, which outlives
        // the loop.
        const std::array<std::pair<const char*, bool*>, 3> flags{{
            {"PersistentProgressEnabled", &gs.PersistentProgressEnabled},
            {"SubscriptionEnabled", &gs.SubscriptionEnabled},
            {"LegacyMarketingEnabled", &gs.LegacyMarketingEnabled},
        }};
        for (const auto& [name, target] : flags) {
            const auto m = it->find(name);
            if (m == it->end()) continue;
            // Only JSON's true and false count; 1 or "true" is refused.
            if (!m->is_boolean()) {
                return typeError(sourceName, "gameSettings." + std::string(name), "true or false");
            }
            *target = m->get<bool>();
        }
    }
    return file;
}

// For a bare file name parent_path() is empty, so resolve leaves relative paths as they are, which
// comes to the same directory.
SettingsResult loadSettingsFile(const std::filesystem::path& path) {
    auto text = readTextFile(path);
    if (auto* error = std::get_if<TextFileError>(&text)) {
        return SettingsError{"the settings file could not be read: " + path.string() + ": " + error->reason};
    }
    return parseSettingsFile(std::get<std::string>(text), path.string(), path.parent_path());
}

}  // namespace skydive
