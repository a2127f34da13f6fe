#pragma once
// Where each game is stored when a studio runs several PostgreSQL clusters. A placement
// database holds one row per game in `game_placement`: the cluster by name (the trackers
// know the names' URIs), an epoch that grows with every move, and a state. Each cluster
// holds `game_home` for the games it serves; every write of a game there checks, in its own
// transaction, that the row is active at the epoch the tracker believes, so a tracker that
// has not seen a move yet cannot write the game to its old cluster.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace tracker::placement {

// Active: written to its cluster. Moving: between clusters, every write answered "try
// again later" until it is active again.
enum class State { Active, Moving };

struct Placement {
    std::int32_t gameId = 0;
    std::string cluster;
    std::int64_t epoch = 0;
    State state = State::Active;
};

using Placements = std::unordered_map<std::int32_t, Placement>;

// The placement database's table (made by placeNewGame) and each cluster's (made when a
// store with a guard opens it, or a game is placed or moved there).
inline constexpr const char* kPlacementTable =
    "CREATE TABLE IF NOT EXISTS game_placement (game_id integer PRIMARY KEY, cluster text NOT NULL, "
    "epoch bigint NOT NULL, state text NOT NULL CHECK (state IN ('active', 'moving')))";
inline constexpr const char* kGameHomeTable =
    "CREATE TABLE IF NOT EXISTS game_home (game_id integer PRIMARY KEY, epoch bigint NOT NULL, "
    "active boolean NOT NULL)";

// Every placement row of the database at `url` (none before a game was placed there);
// nullopt with the reason when it cannot be read.
std::optional<Placements> read(const std::string& url, std::string* error);

// Places a game that has no placement yet on a cluster: its `game_home` row there (epoch 1,
// active), then its placement row, so that a tracker seeing the placement finds the home.
// Refused when the game is placed already.
bool placeNewGame(const std::string& placementUrl, const std::string& clusterName,
                  const std::string& clusterUrl, std::int32_t gameId, std::string* error);

}  // namespace tracker::placement
