#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tracker {

enum class NewGameResult { Added, BadRequest, Failed };

// Adds game `gameId` to the config file `configFile` (made when missing): the default game
// settings, the client's own remote keys at their defaults ("settings": the five
// authorization keys; "qualitySetting": null, so the client tunes itself) and a secret key
// file, `game-ID.key` beside the config unless `secretKeyFile` names one, made with a
// fresh key when missing. BadRequest (with a reason) when the id is 0 or taken or the file
// is no valid config; Failed when a file cannot be written. The file is replaced whole.
NewGameResult addNewGame(const std::filesystem::path& configFile, std::int32_t gameId,
                         std::filesystem::path secretKeyFile, std::string* message);

}  // namespace tracker
