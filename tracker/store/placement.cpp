/*
 * Reads which cluster each game is placed on, and places new games. Each call opens its own
 * connections and closes them on return. A placed game has a row in the placement database, which
 * routes writes, and a home row on its cluster; placeNewGame() writes the home first.
 */
#include "tracker/store/placement.hpp"

#include "tracker/store/pg_connection.hpp"

#include <libpq-fe.h>

#include <memory>

namespace tracker::placement {

namespace {

using pg::Result;

using Connection = pg::OwnedConnection;

Connection connect(const std::string& url, std::string* error) {
    return pg::connect(url, "skydive-tracker", "the database", error);
}

// Returns false so that callers can return it directly. Call it before running anything else on
// `conn`, whose last message it reads.
bool fail(std::string* error, const std::string& what, PGconn* conn) {
    if (error != nullptr) {
        *error = pg::failure(what, conn);
    }
    return false;
}

}  // namespace

std::optional<Placements> read(const std::string& url, std::string* error) {
    const Connection conn = connect(url, error);
    if (!conn) {
        return std::nullopt;
    }
    const Result rows(PQexec(conn.get(), "SELECT game_id, cluster, epoch, state FROM game_placement"));
    // Tested before ok(), which is false here too. An empty map makes PlacedStore drop its old
    // placement, whereas nullopt makes it keep that.
    if (rows.state() == "42P01") {
        return Placements{};  // no table yet: no game is placed
    }
    if (!rows.ok()) {
        fail(error, "cannot read the placement: ", conn.get());
        return std::nullopt;
    }
    Placements all;
    for (int i = 0; i < rows.rows(); ++i) {
        // Any state text other than "active" counts as Moving, so an unfamiliar state stops writes
        // to the game.
        Placement p{rows.int32(i, 0), rows.text(i, 1), rows.integer(i, 2),
                    rows.text(i, 3) == "active" ? State::Active : State::Moving};
        all.emplace(p.gameId, std::move(p));
    }
    return all;
}

bool placeNewGame(const std::string& placementUrl, const std::string& clusterName,
                  const std::string& clusterUrl, std::int32_t gameId, std::string* error) {
    const Connection placement = connect(placementUrl, error);
    // Tried only once the placement database is connected, so `error` keeps the first failure's
    // reason.
    const Connection cluster = placement ? connect(clusterUrl, error) : nullptr;
    if (!cluster) {
        return false;
    }
    const std::string game = std::to_string(gameId);
    const char* gameParam[] = {game.c_str()};
    if (!Result(PQexec(placement.get(), kPlacementTable)).ok()) {
        return fail(error, "cannot make the placement table: ", placement.get());
    }
    // Checked before the home is touched, because the upsert below would set a placed game's epoch
    // back to 1.
    const Result placed(PQexecParams(placement.get(), "SELECT cluster FROM game_placement WHERE game_id = $1",
                                     1, nullptr, gameParam, nullptr, nullptr, 0));
    if (!placed.ok()) {
        return fail(error, "cannot read the placement: ", placement.get());
    }
    if (placed.rows() > 0) {
        if (error != nullptr) {
            *error = "game " + game + " is placed on cluster " + placed.text(0, 0) + " already";
        }
        return false;
    }
    // The two databases share no transaction. If the placement insert fails after this, the game
    // has a home but is still unplaced, and a second try simply resets the home row.
    if (!Result(PQexec(cluster.get(), kGameHomeTable)).ok() ||
        !Result(PQexecParams(cluster.get(),
                             "INSERT INTO game_home (game_id, epoch, active) VALUES ($1, 1, true) "
                             "ON CONFLICT (game_id) DO UPDATE SET epoch = 1, active = true",
                             1, nullptr, gameParam, nullptr, nullptr, 0))
             .ok()) {
        return fail(error, "cannot make the game's home on cluster " + clusterName + ": ", cluster.get());
    }
    const char* rowParams[] = {game.c_str(), clusterName.c_str()};
    // Epoch 1 and active match the home row just written; the cluster's store is given this epoch
    // to check against it.
    const Result row(PQexecParams(placement.get(),
                                  "INSERT INTO game_placement (game_id, cluster, epoch, state) "
                                  "VALUES ($1, $2, 1, 'active')",
                                  2, nullptr, rowParams, nullptr, nullptr, 0));
    if (!row.ok()) {
        return fail(error, "cannot place the game: ", placement.get());
    }
    return true;
}

}  // namespace tracker::placement
