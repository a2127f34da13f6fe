#pragma once
// The level funnel's rollups on PostgreSQL, folded in the background on a connection of
// their own, a bounded batch at a time.
//
// Several writers draw progress ids from one sequence and commit out of id order, so the
// highest id seen is no watermark: a smaller id may still commit. The fold therefore keeps
// a horizon (table dashboard_rollup_horizon). It notes the newest id together with the
// transactions running at that moment, by their lock on their own virtual transaction id
// (which every transaction holds from its start, before it has a transaction id and before
// it draws from the sequence). Once all of those have ended, no row up to that id can
// still appear: the id is settled and rows up to it are folded. A look adds the rows above
// the folded id from its own snapshot, so every answer is exact while the fold catches up.
//
// The same pass folds the requests into the daily-activity rollup (the (game, UTC day,
// player) triples with a report), with a horizon of request ids noted at the same moment
// and settled with the same transactions (dashboard_activity_horizon), and the sessions
// (written with their request) into the session rollup up to the same settled id, with a
// folded id of its own (dashboard_session_horizon).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

struct pg_conn;

namespace tracker::dashboard {

class PostgresFunnelRollup {
public:
    // Progress rows folded per pass: one pass holds the horizon's row lock only briefly.
    static constexpr std::int64_t kBatch = 50'000;
    static constexpr std::int64_t kActivityBatch = 100'000;

    // The daily-activity and session rollups' tables, made by the dashboard when missing; an
    // activity row keeps the player's install day, so retention counts without a look at
    // the players.
    static constexpr const char* kActivityTables =
        "CREATE TABLE IF NOT EXISTS dashboard_active_days (game_id INTEGER NOT NULL, day BIGINT NOT NULL, "
        "player_id BIGINT NOT NULL, install_day BIGINT NOT NULL, PRIMARY KEY (game_id, day, player_id)); "
        "CREATE TABLE IF NOT EXISTS dashboard_activity_horizon (only_row BOOLEAN PRIMARY KEY DEFAULT TRUE "
        "CHECK (only_row), folded_id BIGINT NOT NULL, settled_id BIGINT NOT NULL, pending_id BIGINT NOT "
        "NULL); "
        "INSERT INTO dashboard_activity_horizon VALUES (TRUE, 0, 0, 0) ON CONFLICT DO NOTHING; "
        // Per game and install day, the players back n = 1, 3, 7, 14 and 30 days on, added as
        // the fold adds their day; a database whose activity was folded before this table
        // existed counts it from the folded days once, holding the activity horizon's row
        // lock as every fold pass does (dashboard_retention_seeded says it did).
        "CREATE TABLE IF NOT EXISTS dashboard_retention_counts (game_id INTEGER NOT NULL, install_day BIGINT "
        "NOT NULL, n BIGINT NOT NULL, players BIGINT NOT NULL, PRIMARY KEY (game_id, install_day, n)); "
        "CREATE TABLE IF NOT EXISTS dashboard_retention_seeded (only_row BOOLEAN PRIMARY KEY DEFAULT TRUE "
        "CHECK (only_row)); "
        "SELECT 1 FROM dashboard_activity_horizon FOR UPDATE; "
        "INSERT INTO dashboard_retention_counts SELECT game_id, install_day, day - install_day, COUNT(*) "
        "FROM dashboard_active_days WHERE day - install_day IN (1, 3, 7, 14, 30) AND NOT EXISTS (SELECT 1 "
        "FROM "
        "dashboard_retention_seeded) GROUP BY 1, 2, 3; "
        "INSERT INTO dashboard_retention_seeded VALUES (TRUE) ON CONFLICT DO NOTHING; "
        // Per game and UTC day of the report: sessions per exact length (and whether the
        // report was an "/updateSession"), and the (game, day, player) triples with a
        // session; folded by request id up to the activity's settled id, from folded_id on.
        "CREATE TABLE IF NOT EXISTS dashboard_session_lengths (game_id INTEGER NOT NULL, day BIGINT NOT "
        "NULL, "
        "duration BIGINT NOT NULL, via_update BOOLEAN NOT NULL, reports BIGINT NOT NULL, "
        "PRIMARY KEY (game_id, day, duration, via_update)); "
        "CREATE TABLE IF NOT EXISTS dashboard_session_days (game_id INTEGER NOT NULL, day BIGINT NOT NULL, "
        "player_id BIGINT NOT NULL, PRIMARY KEY (game_id, day, player_id)); "
        "CREATE TABLE IF NOT EXISTS dashboard_session_horizon (only_row BOOLEAN PRIMARY KEY DEFAULT TRUE "
        "CHECK (only_row), folded_id BIGINT NOT NULL); "
        "INSERT INTO dashboard_session_horizon VALUES (TRUE, 0) ON CONFLICT DO NOTHING";

    // Starts the background fold on `url`.
    explicit PostgresFunnelRollup(std::string url);
    ~PostgresFunnelRollup();  // stops after the pass in hand
    PostgresFunnelRollup(const PostgresFunnelRollup&) = delete;
    PostgresFunnelRollup& operator=(const PostgresFunnelRollup&) = delete;

    // Makes the activity tables on `conn`; a second try when another process made them at
    // the same moment (IF NOT EXISTS does not cover two creators racing).
    static bool addActivityTables(pg_conn* conn);

    // Asks the background fold to look for new rows now rather than at its next round.
    void nudge();

    struct Pass {
        bool ok = false;                  // false: the database failed; nothing changed
        bool more = false;                // settled rows are left to fold
        std::int64_t folded = 0;          // progress rows up to this id are in the rollups
        std::int64_t activityFolded = 0;  // requests up to this id are in the activity rollup
        std::int64_t sessionsFolded = 0;  // sessions of requests up to this id are in theirs
    };
    // One pass on the caller's thread: settles what may be settled, notes the newest id,
    // folds at most kBatch settled rows. Passes of every process are serialized by the
    // horizon's row lock, so no row is folded twice.
    Pass foldOnce();
    // Folds every row committed before the call, waiting for transactions that could still
    // commit smaller ids; false when that took longer than `limit` or the database failed.
    bool catchUp(std::chrono::milliseconds limit);

private:
    void run();
    bool connected();

    const std::string _url;
    std::mutex _connMutex;  // one pass at a time on _conn
    pg_conn* _conn = nullptr;

    std::mutex _mutex;
    std::condition_variable _wake;
    bool _nudged = false;
    bool _stopping = false;
    std::thread _thread;
};

}  // namespace tracker::dashboard
