#pragma once

namespace tracker {

// "ServerReturnCode" of every answer. The client treats 0 as accepted and, for progress,
// -1 as "keep the batch and send it again"; any other code makes it drop the batch.
enum class ReturnCode : int {
    Ok = 0,
    TryAgain = -1,              // the tracker could not store the request (HTTP 500)
    MalformedRequest = 1,       // not a well-formed urlencoded form, or a field given twice
    UnsupportedApiVersion = 2,  // "clientApiVersion" missing or not "1"
    UnknownGame = 3,            // "gameId" missing, not an integer, or not configured
    WrongSecretKey = 4,         // "secretKey" missing or not the game's key
    InvalidField = 5,           // a field the endpoint needs is missing or malformed
    UnknownPlayer = 6,          // "playerId" is no player of this game
    UnknownEndpoint = 7,        // no such path under the base URL (HTTP 404)
};

inline int toInt(ReturnCode code) { return static_cast<int>(code); }

}  // namespace tracker
