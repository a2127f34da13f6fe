/*
 * Adds one game to a JSON config on disk. addNewGame lets loadConfigFile check the existing file
 * and its ids, then edits the raw JSON rather than the parsed TrackerConfig, so entries already
 * there keep their own keys and values. The key file comes before the config, so no entry is
 * written whose key could not be read or made. Each outcome leaves through one lambda that pairs
 * the result with its message.
 */
#include "tracker/cli/new_game.hpp"

#include "tracker/config/config.hpp"

#include <fstream>
#include <sstream>

namespace tracker {

using nlohmann::ordered_json;

NewGameResult addNewGame(const std::filesystem::path& configFile, std::int32_t gameId,
                         std::filesystem::path secretKeyFile, std::string* message) {
    const auto say = [&](NewGameResult result, std::string text) {
        if (message != nullptr) {
            *message = std::move(text);
        }
        return result;
    };
    if (gameId == 0) {
        return say(NewGameResult::BadRequest, "the game id must not be 0");
    }
    std::error_code ec;
    // parent_path() is empty for a bare name such as `tracker.json`; "." then means the current
    // directory.
    const std::filesystem::path dir = configFile.parent_path().empty() ? "." : configFile.parent_path();
    ordered_json root = {{"games", ordered_json::array()}};
    if (std::filesystem::exists(configFile, ec)) {
        std::string error;
        const auto config = loadConfigFile(configFile, &error);
        if (!config) {
            return say(NewGameResult::BadRequest, configFile.string() + ": " + error);
        }
        if (config->findGame(gameId) != nullptr) {
            return say(NewGameResult::BadRequest,
                       "game " + std::to_string(gameId) + " is already in " + configFile.string());
        }
        std::ifstream in(configFile, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        root = ordered_json::parse(text.str());
        // `{}` passes loadConfigFile, so the array may still be missing here.
        if (!root.contains("games")) {
            root["games"] = ordered_json::array();
        }
    }
    if (secretKeyFile.empty()) {
        secretKeyFile = "game-" + std::to_string(gameId) + ".key";
    }
    // Resolved the way parseConfig does it: for game 7 in `conf/tracker.json` the key lands in
    // `conf/game-7.key`, while the entry keeps the short `game-7.key`.
    const std::filesystem::path keyPath = secretKeyFile.is_relative() ? dir / secretKeyFile : secretKeyFile;
    std::string error;
    std::filesystem::create_directories(dir, ec);
    if (!readOrCreateSecretKeyFile(keyPath, &error)) {
        return say(NewGameResult::Failed, error);
    }
    root["games"].push_back(ordered_json{
        {"gameId", gameId},
        {"secretKeyFile", secretKeyFile.string()},
        {"gameSettings", defaultGameSettings()},
        {"settings", defaultRemoteSettings()},
        {"qualitySetting", nullptr},
    });
    // Beside the target, so the rename stays within one directory and can replace the old file in
    // one step.
    const std::filesystem::path temporary = configFile.string() + ".tmp";
    {
        // The inner block closes the stream before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << root.dump(2) << '\n';
        if (!out.flush()) {
            return say(NewGameResult::Failed, "cannot write " + temporary.string());
        }
    }
    std::filesystem::rename(temporary, configFile, ec);
    if (ec) {
        return say(NewGameResult::Failed, "cannot replace " + configFile.string() + ": " + ec.message());
    }
    return say(NewGameResult::Added, "game " + std::to_string(gameId) + " added to " + configFile.string() +
                                         ", secret key file " + keyPath.string());
}

}  // namespace tracker
