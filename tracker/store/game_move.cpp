/*
 * Moves one game's rows between two PostgreSQL clusters through libpq, with moveGame driving three
 * connections: the placement database, the old cluster and the new one. No transaction spans them,
 * so the move rests on the order of its steps and on the epoch in its conditions: the game is
 * marked moving, its old home is switched off, and only then does copyRows stream the rows and
 * keepIdsAbove raise the id sequences. Until the new cluster's commit succeeds, a failure after
 * the marking goes through one undo step; past it, the new copy stands.
 */
#include "tracker/store/game_move.hpp"

#include "tracker/store/pg_connection.hpp"
#include "tracker/store/placement.hpp"

#include <libpq-fe.h>

#include <algorithm>
#include <memory>

namespace tracker::placement {

namespace {

using pg::Result;

using Connection = pg::OwnedConnection;

Connection connect(const std::string& url, const std::string& what, std::string* error) {
    return pg::connect(url, "skydive-tracker move", what, error);
}

// Drops whatever rows the statement returns. On failure `error` is written without a null check,
// so callers pass a real string even when they ignore the reason.
bool run(PGconn* conn, const std::string& sql, const std::string& what, std::string* error) {
    if (Result(PQexec(conn, sql.c_str())).ok()) {
        return true;
    }
    *error = pg::failure(what + ": ", conn);
    return false;
}

// The game's rows of each table, parents first; `$G` is the game id.
struct TableRows {
    const char* table;
    const char* where;
};
constexpr TableRows kGameRows[] = {
    {"players", "game_id = $G"},
    {"requests", "game_id = $G"},
    {"progress", "request_id IN (SELECT id FROM requests WHERE game_id = $G)"},
    {"sessions", "request_id IN (SELECT id FROM requests WHERE game_id = $G)"},
    {"idempotency_keys", "game_id = $G"},
    {"step_names", "game_id = $G"},
};
// Each table here needs an `id` column with a sequence behind it; keepIdsAbove fails the move when
// it finds none.
constexpr const char* kNumberedTables[] = {"players", "requests", "progress", "sessions"};

std::string forGame(const char* text, std::int32_t gameId) {
    std::string out = text;
    const std::string game = std::to_string(gameId);  // a number: safe to write into the SQL
    // Replaces every `$G`: for game 42, "game_id = $G" becomes "game_id = 42". The search resumes
    // at the inserted digits, which can't contain another `$G`, so the loop ends.
    for (auto at = out.find("$G"); at != std::string::npos; at = out.find("$G", at)) {
        out.replace(at, 2, game);
    }
    return out;
}

// Streams the game's rows of one table from `from` into `to` (both in a transaction).
bool copyRows(PGconn* from, PGconn* to, const TableRows& rows, std::int32_t gameId, std::string* error) {
    // Neither COPY names columns, so the table must have the same columns in the same order on
    // both clusters.
    const std::string out = "COPY (SELECT * FROM " + std::string(rows.table) + " WHERE " +
                            forGame(rows.where, gameId) + ") TO STDOUT";
    const std::string in = "COPY " + std::string(rows.table) + " FROM STDIN";
    const Result reading(PQexec(from, out.c_str()));
    if (reading.status() != PGRES_COPY_OUT) {
        *error = pg::failure(std::string("cannot read ") + rows.table + ": ", from);
        return false;
    }
    const Result writing(PQexec(to, in.c_str()));
    bool ok = writing.status() == PGRES_COPY_IN;
    if (!ok) {
        *error = pg::failure(std::string("cannot write ") + rows.table + ": ", to);
    }
    char* buffer = nullptr;
    int length = 0;
    // Reads to the end even after a write has failed, because the source connection takes no other
    // command, the undo's ROLLBACK included, while its COPY is open. Zero or less ends the loop
    // both at the end of the data and on an error.
    while ((length = PQgetCopyData(from, &buffer, 0)) > 0) {
        ok = ok && PQputCopyData(to, buffer, length) == 1;
        PQfreemem(buffer);
    }
    // The final result tells a complete COPY from a broken one. Results must be fetched until null
    // before the connection can run its next statement.
    while (PGresult* end = PQgetResult(from)) {
        ok = ok && PQresultStatus(end) == PGRES_COMMAND_OK;
        PQclear(end);
    }
    if (writing.status() == PGRES_COPY_IN) {
        // A non-null message makes the server fail the COPY, so a partly read table isn't accepted
        // as a complete one.
        const bool ended = PQputCopyEnd(to, ok ? nullptr : "the copy was cut") == 1;
        bool stored = ended;
        while (PGresult* end = PQgetResult(to)) {
            stored = stored && PQresultStatus(end) == PGRES_COMMAND_OK;
            PQclear(end);
        }
        if (ok && !stored) {
            *error = pg::failure(std::string("cannot write ") + rows.table + ": ", to);
        }
        ok = ok && stored;
    }
    return ok;
}

// Moves the id sequence of `table` past its largest id when it would hand that out again.
bool keepIdsAbove(PGconn* conn, const std::string& table, std::string* error) {
    const Result sequence(PQexec(conn, ("SELECT pg_get_serial_sequence('" + table + "', 'id')").c_str()));
    if (sequence.rows() != 1 || sequence.isNull(0, 0)) {
        *error = pg::failure("cannot find the ids of " + table + ": ", conn);
        return false;
    }
    const std::string name = sequence.text(0, 0);  // as the catalog quotes it
    // Column 0 is the id the sequence would hand out next: last_value itself while is_called is
    // false, otherwise one more. Column 1 is the largest id in the whole table, other games' rows
    // included, and null when the table is empty.
    const Result next(PQexec(conn, ("SELECT CASE WHEN is_called THEN last_value + 1 ELSE last_value END, "
                                    "(SELECT max(id) FROM " +
                                    table + ") FROM " + name)
                                       .c_str()));
    if (next.rows() != 1) {
        *error = pg::failure("cannot read the ids of " + table + ": ", conn);
        return false;
    }
    // With 11 as the next id, a largest id of 10 needs no change. A largest id of 11 leads to
    // setval(11), after which the sequence hands out 12.
    if (next.isNull(0, 1) || next.integer(0, 1) < next.integer(0, 0)) {
        return true;
    }
    const std::string largest = std::to_string(next.integer(0, 1));
    // PostgreSQL doesn't roll back setval, so a move undone later leaves only a gap in the ids.
    return run(conn, "SELECT setval('" + name + "', " + largest + ")", "cannot advance the ids of " + table,
               error);
}

}  // namespace

bool moveGame(const std::string& placementUrl, const std::vector<ClusterAddress>& clusters,
              std::int32_t gameId, const std::string& to, std::string* error) {
    std::string ignored;
    error = error != nullptr ? error : &ignored;
    const std::string game = std::to_string(gameId);
    const Connection placement = connect(placementUrl, "the placement database", error);
    if (!placement) {
        return false;
    }
    const Result row(
        PQexec(placement.get(),
               ("SELECT cluster, epoch, state FROM game_placement WHERE game_id = " + game).c_str()));
    if (row.rows() != 1) {
        *error = row.ok() ? "game " + game + " has no placement"
                          : pg::failure("cannot read the placement: ", placement.get());
        return false;
    }
    const std::string fromName = row.text(0, 0);
    const std::string epoch = row.text(0, 1);
    // The new home gets the next epoch, 8 when the game is at 7, which tells it from the old one.
    const std::string nextEpoch = std::to_string(row.integer(0, 1) + 1);
    // Any state but "active" is refused, so a game left at "moving" can't be moved by calling this
    // again until its placement is reset.
    if (row.text(0, 2) != "active" || fromName == to) {
        *error =
            "game " + game + " is " + (fromName == to ? "on cluster " + to + " already" : "moving already");
        return false;
    }
    const auto find = [&](const std::string& name) {
        return std::find_if(clusters.begin(), clusters.end(),
                            [&](const ClusterAddress& c) { return c.name == name; });
    };
    // Both names are checked here because the iterators from `find` are dereferenced below without
    // another test.
    if (find(fromName) == clusters.end() || find(to) == clusters.end()) {
        *error = "the cluster file names no cluster " + (find(to) == clusters.end() ? to : fromName);
        return false;
    }
    // Both clusters are connected before anything is changed, so an unreachable one leaves the
    // game untouched. `into` is null when either connection failed.
    const Connection from = connect(find(fromName)->url, "cluster " + fromName, error);
    const Connection into = from ? connect(find(to)->url, "cluster " + to, error) : nullptr;
    if (!into) {
        return false;
    }
    // Ties the updates to the epoch read above: a row that has since gone to another epoch matches
    // nothing.
    const std::string where = " WHERE game_id = " + game + " AND epoch = " + epoch;
    // The state condition lets one of two simultaneous moves win: the first changes one row, the
    // second changes none and stops. It commits at once, so other connections see "moving" before
    // the old home is touched.
    const Result moving(
        PQexec(placement.get(),
               ("UPDATE game_placement SET state = 'moving'" + where + " AND state = 'active'").c_str()));
    if (!moving.ok() || moving.affected() != 1) {
        *error = moving.ok() ? "the placement of game " + game + " changed meanwhile"
                             : pg::failure("cannot mark the game moving: ", placement.get());
        return false;
    }
    // Back to where it was, when the move cannot go on.
    const auto undo = [&] {
        // Kept apart from `*error`, which already holds the reason the move failed.
        std::string why;
        run(from.get(), "ROLLBACK", "undo", &why);  // a copy's snapshot, if one is open
        // Comes after the ROLLBACK, since the read-only transaction would refuse this update, and
        // before the placement says "active" again, so that the game isn't announced while its
        // home is still off.
        run(from.get(), "UPDATE game_home SET active = true" + where, "undo", &why);
        run(placement.get(), "UPDATE game_placement SET state = 'active'" + where, "undo", &why);
        return false;
    };
    // Commits on its own, before the snapshot below is opened, so the copy sees the writes that
    // this update had to wait for.
    const Result inactive(
        PQexec(from.get(), ("UPDATE game_home SET active = false" + where + " AND active").c_str()));
    if (!inactive.ok() || inactive.affected() != 1) {
        *error = inactive.ok()
                     ? "game " + game + " has no active home at epoch " + epoch + " on cluster " + fromName
                     : pg::failure("cannot make the old home inactive: ", from.get());
        return undo();
    }
    // The old home's rows as of now: nothing writes them any more.
    if (!run(from.get(), "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", "cannot read cluster " + fromName,
             error) ||
        !run(into.get(), "BEGIN", "cannot write cluster " + to, error) ||
        !run(into.get(), kGameHomeTable, "cannot make game_home on cluster " + to, error)) {
        return undo();
    }
    // All six tables are read from one snapshot and written in one transaction. The progress and
    // sessions filters therefore see the same requests that were copied, and the new cluster shows
    // the whole game or none of it.
    for (const TableRows& rows : kGameRows) {
        if (!copyRows(from.get(), into.get(), rows, gameId, error)) {
            run(into.get(), "ROLLBACK", "", &ignored);
            return undo();
        }
    }
    // Ids the new cluster hands out later stay above the ones it took in.
    for (const char* table : kNumberedTables) {
        // Runs inside the copy's transaction, so the largest id includes the rows just copied.
        if (!keepIdsAbove(into.get(), table, error)) {
            run(into.get(), "ROLLBACK", "", &ignored);
            return undo();
        }
    }
    // A game that lived here before left an inactive home row, which is updated instead: moved
    // away at epoch 3 and brought back from epoch 4, it becomes active at 5. Sharing the rows'
    // transaction keeps the home from turning active without them.
    if (!run(into.get(),
             "INSERT INTO game_home (game_id, epoch, active) VALUES (" + game + ", " + nextEpoch +
                 ", true) ON CONFLICT (game_id) DO UPDATE SET epoch = excluded.epoch, active = true",
             "cannot make the new home", error) ||
        !run(into.get(), "COMMIT", "cannot commit the copy on cluster " + to, error)) {
        return undo();
    }
    // Closes the read snapshot, so that the delete below can begin a transaction that may write.
    run(from.get(), "COMMIT", "", &ignored);
    // In the order of $1 to $4. The cluster name is text, unlike the numbers written into the
    // other statements, so it goes in as a parameter.
    const char* placed[] = {to.c_str(), nextEpoch.c_str(), game.c_str(), epoch.c_str()};
    if (!Result(PQexecParams(placement.get(),
                             "UPDATE game_placement SET cluster = $1, epoch = $2, state = 'active' "
                             "WHERE game_id = $3 AND epoch = $4",
                             4, nullptr, placed, nullptr, nullptr, 0))
             .ok()) {
        *error =
            pg::failure("cannot place the game on cluster " + to + " (it is stored there, active at epoch " +
                            nextEpoch + "; set its placement by hand): ",
                        placement.get());
        // No undo here: the new home is already committed as active, and switching the old one
        // back on would leave the game with two.
        return false;
    }
    // The old copy goes, children first; its home row stays, inactive.
    if (!run(from.get(), "BEGIN", "cannot delete the old rows", error)) {
        // From here on, false means only that the old rows were not deleted; the game stays on its
        // new cluster.
        return false;
    }
    // The progress and sessions filters look the game up in requests, so deleting requests first
    // would leave them nothing to match.
    for (auto rows = std::rbegin(kGameRows); rows != std::rend(kGameRows); ++rows) {
        if (!run(from.get(),
                 "DELETE FROM " + std::string(rows->table) + " WHERE " + forGame(rows->where, gameId),
                 "cannot delete the old rows of " + std::string(rows->table), error)) {
            run(from.get(), "ROLLBACK", "", &ignored);
            return false;
        }
    }
    return run(from.get(), "COMMIT", "cannot delete the old rows", error);
}

}  // namespace tracker::placement
