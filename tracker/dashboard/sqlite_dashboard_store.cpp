/*
 * Answers the dashboard's questions from the tracker's SQLite file and keeps rollup tables that
 * spare it counting old rows again. A background thread folds new progress and request rows into
 * the rollups in batches by id, and stores the last folded id in the same transaction as the
 * counts. Queries that use a rollup add the rows above that id, up to kLookTailIds of them; ranges
 * that are not whole days read the stored rows instead. Queries share _db under _mutex, folding
 * has _foldDb under _foldDbMutex, and _foldMutex guards only the thread's two flags.
 */
#include "tracker/dashboard/sqlite_dashboard_store.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <vector>

#include "tracker/dashboard/dashboard_rows.hpp"
#include "tracker/dashboard/payment_tally.hpp"
#include "tracker/dashboard/session_tally.hpp"
#include "tracker/dashboard/step_tally.hpp"
#include "tracker/store/sqlite_row.hpp"

namespace tracker::dashboard {

namespace {

// kLookTailIds as SQL text.
#define SKYDIVE_LOOK_TAIL "100000"
// The queries use the text while foldProgress uses the constant, so the two have to change
// together.
static_assert(kLookTailIds == 100'000);

// On the fold's connection: the pairs a rollup batch finds new.
constexpr const char* kConnectionTables = R"sql(
CREATE TEMP TABLE IF NOT EXISTS dashboard_new_pairs (
    step_name TEXT NOT NULL,
    player_id INTEGER NOT NULL,
    first_id INTEGER NOT NULL
);
CREATE TEMP TABLE IF NOT EXISTS dashboard_new_days (
    game_id INTEGER NOT NULL,
    day INTEGER NOT NULL,
    player_id INTEGER NOT NULL,
    install_day INTEGER NOT NULL
);
)sql";

// The daily-activity rollup: the (game, UTC day, player) triples with a report, from the
// requests up to last_request_id (SQLite commits request ids in order, as progress ids),
// with the player's install day, so retention counts without a look at the players.
//
// Retention counts come from dashboard_retention_counts: per game and install day, the
// players back n = 1, 3, 7, 14 and 30 days on, added as the fold adds their day. A file
// whose activity was folded before that table existed counts it from the folded days
// once, under the write lock the fold takes too (dashboard_retention_seeded says it did).
constexpr const char* kActivityTables = R"sql(
BEGIN IMMEDIATE;
CREATE TABLE IF NOT EXISTS dashboard_active_days (
    game_id INTEGER NOT NULL,
    day INTEGER NOT NULL,
    player_id INTEGER NOT NULL,
    install_day INTEGER NOT NULL,
    PRIMARY KEY (game_id, day, player_id)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS dashboard_activity_state (
    only_row INTEGER PRIMARY KEY CHECK (only_row = 1),
    last_request_id INTEGER NOT NULL
);
INSERT OR IGNORE INTO dashboard_activity_state VALUES (1, 0);
CREATE TABLE IF NOT EXISTS dashboard_retention_counts (
    game_id INTEGER NOT NULL,
    install_day INTEGER NOT NULL,
    n INTEGER NOT NULL,
    players INTEGER NOT NULL,
    PRIMARY KEY (game_id, install_day, n)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS dashboard_retention_seeded (only_row INTEGER PRIMARY KEY CHECK (only_row = 1));
INSERT INTO dashboard_retention_counts
    SELECT game_id, install_day, day - install_day, COUNT(*) FROM dashboard_active_days
    WHERE day - install_day IN (1, 3, 7, 14, 30) AND NOT EXISTS (SELECT 1 FROM dashboard_retention_seeded)
    GROUP BY 1, 2, 3;
INSERT OR IGNORE INTO dashboard_retention_seeded VALUES (1);
CREATE TABLE IF NOT EXISTS dashboard_session_lengths (
    game_id INTEGER NOT NULL,
    day INTEGER NOT NULL,
    duration INTEGER NOT NULL,
    via_update INTEGER NOT NULL,
    reports INTEGER NOT NULL,
    PRIMARY KEY (game_id, day, duration, via_update)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS dashboard_session_days (
    game_id INTEGER NOT NULL,
    day INTEGER NOT NULL,
    player_id INTEGER NOT NULL,
    PRIMARY KEY (game_id, day, player_id)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS dashboard_session_state (
    only_row INTEGER PRIMARY KEY CHECK (only_row = 1),
    last_request_id INTEGER NOT NULL
);
INSERT OR IGNORE INTO dashboard_session_state VALUES (1, 0);
COMMIT;
)sql";

// Requests are folded into the activity rollup this many at a time.
constexpr std::int64_t kActivityBatch = 100'000;

// Folds the requests with ids in (?1, ?2]. The triples not seen before are collected in
// dashboard_new_days first, and both the active days and the retention counts are filled from
// there, so a player with several reports on one day is counted once, even when they fall into
// different batches. Division by 86400000 gives the UTC day: 172800000 ms is day 2. A player
// installed on day 10 and seen on day 13 adds one to n = 3. The state is moved last, inside the
// caller's transaction.
constexpr const char* kActivityFoldSql = R"sql(
DELETE FROM dashboard_new_days;
INSERT INTO dashboard_new_days
    SELECT DISTINCT r.game_id, r.received_at / 86400000, r.player_id, p.first_seen / 86400000
    FROM requests r JOIN players p ON p.id = r.player_id WHERE r.id > ?1 AND r.id <= ?2 AND NOT EXISTS (
        SELECT 1 FROM dashboard_active_days a
        WHERE a.game_id = r.game_id AND a.day = r.received_at / 86400000 AND a.player_id = r.player_id);
INSERT INTO dashboard_active_days SELECT * FROM dashboard_new_days;
INSERT INTO dashboard_retention_counts
    SELECT game_id, install_day, day - install_day, COUNT(*) FROM dashboard_new_days
    WHERE day - install_day IN (1, 3, 7, 14, 30) GROUP BY 1, 2, 3
    ON CONFLICT (game_id, install_day, n) DO UPDATE SET players = players + excluded.players;
UPDATE dashboard_activity_state SET last_request_id = ?2;
)sql";

// The session rollup: per game and UTC day of the report, sessions per exact length in
// seconds (so medians and 90th percentiles stay exact) and whether the report was an
// "/updateSession", and the (game, day, player) triples with a session; folded by the
// sessions' request ids, with a state of its own (a file whose activity was folded before
// this rollup existed folds its sessions from 0).
constexpr const char* kSessionFoldSql = R"sql(
INSERT INTO dashboard_session_lengths
    SELECT r.game_id, r.received_at / 86400000, s.duration, r.endpoint = '/updateSession', COUNT(*)
    FROM sessions s CROSS JOIN requests r ON r.id = s.request_id
    WHERE s.request_id > ?1 AND s.request_id <= ?2 GROUP BY 1, 2, 3, 4
    ON CONFLICT (game_id, day, duration, via_update) DO UPDATE SET reports = reports + excluded.reports;
INSERT OR IGNORE INTO dashboard_session_days
    SELECT r.game_id, r.received_at / 86400000, s.player_id FROM sessions s CROSS JOIN requests r
    ON r.id = s.request_id WHERE s.request_id > ?1 AND s.request_id <= ?2;
UPDATE dashboard_session_state SET last_request_id = ?2;
)sql";

// The sessions not folded yet whose report arrived in [?2, ?3) (CROSS: from the sessions
// to their requests by id, a game has many more requests than sessions).
#define SKYDIVE_SESSION_TAIL                                                             \
    "FROM sessions s CROSS JOIN requests r ON r.id = s.request_id WHERE s.request_id > " \
    "(SELECT last_request_id FROM dashboard_session_state) AND s.request_id <= (SELECT " \
    "last_request_id FROM dashboard_session_state) + " SKYDIVE_LOOK_TAIL                 \
    " AND r.game_id = ?1 AND "                                                           \
    "r.received_at >= ?2 AND r.received_at < ?3"

// (duration, via_update, reports) of a range of whole days (?4 ms a day): the rollup and
// the sessions not folded yet, in one statement.
#define SKYDIVE_SESSION_LENGTHS                                                                     \
    "SELECT duration, via_update, reports FROM dashboard_session_lengths WHERE game_id = ?1 AND "   \
    "day >= ?2 / ?4 AND day < ?3 / ?4 UNION ALL SELECT s.duration, r.endpoint = '/updateSession', " \
    "1 " SKYDIVE_SESSION_TAIL

// Sessions and play seconds of the "/updateSession" reports, and sessions per exact
// length, from the rollup.
constexpr const char* kSessionTotalsRollupSql =
    "SELECT COALESCE(SUM(reports), 0), COALESCE(SUM(duration * reports), 0) FROM (" SKYDIVE_SESSION_LENGTHS
    ") WHERE via_update";
// Groups again over the union, because one length can come from the rollup, from the tail and with
// either value of via_update: four sessions of 90 seconds in the rollup and one in the tail make
// five. Unlike the totals above, it takes sessions of all endpoints.
constexpr const char* kSessionLengthsRollupSql =
    "SELECT duration, SUM(reports) FROM (" SKYDIVE_SESSION_LENGTHS ") GROUP BY duration";

// The (player, day) pairs with a session: the rollup's and the new ones of the tail.
constexpr const char* kSessionPlayerDaysRollupSql =
    "SELECT (SELECT COUNT(*) FROM dashboard_session_days WHERE game_id = ?1 AND day >= ?2 / ?4 AND day < "
    "?3 / ?4) + (SELECT COUNT(*) FROM (SELECT DISTINCT r.received_at / ?4 AS day, s.player_id AS "
    "player " SKYDIVE_SESSION_TAIL
    ") t WHERE NOT EXISTS (SELECT 1 FROM dashboard_session_days d WHERE d.game_id = ?1 AND d.day = t.day "
    "AND d.player_id = t.player))";

#undef SKYDIVE_SESSION_LENGTHS
#undef SKYDIVE_SESSION_TAIL

// The same figures from the stored sessions, for any range.
constexpr const char* kSessionTotalsSql =
    "SELECT COUNT(*), COALESCE(SUM(s.duration), 0) FROM sessions s JOIN requests r ON r.id = s.request_id "
    "WHERE r.game_id = ?1 AND r.endpoint = '/updateSession' AND r.received_at >= ?2 AND r.received_at < ?3";
// In SQLite, CROSS JOIN fixes the order of the loops: sessions outside, each looking up its
// request by id.
constexpr const char* kSessionLengthsSql =
    "SELECT s.duration, COUNT(*) FROM sessions s CROSS JOIN requests r ON r.id = s.request_id "
    "WHERE r.game_id = ?1 AND r.received_at >= ?2 AND r.received_at < ?3 GROUP BY s.duration";
// A player with three sessions on one UTC day and one on the next counts as two; ?4 is the length
// of a day in milliseconds.
constexpr const char* kSessionPlayerDaysSql =
    "SELECT COUNT(*) FROM (SELECT DISTINCT s.player_id, r.received_at / ?4 FROM sessions s "
    "CROSS JOIN requests r ON r.id = s.request_id "
    "WHERE r.game_id = ?1 AND r.received_at >= ?2 AND r.received_at < ?3)";

// Progress rows are folded into the rollup tables this many at a time, so the fold never
// holds the write lock for long.
constexpr std::int64_t kRollupBatch = 25'000;

// A completed attempt's seconds; replays count without a duration.
constexpr const char* kRollupSql = R"sql(
DELETE FROM dashboard_new_pairs;
INSERT INTO dashboard_new_pairs
    SELECT g.step_name, g.player_id, MIN(g.id) FROM progress g JOIN players p ON p.id = g.player_id
    WHERE p.game_id = ?1 AND g.id > ?2 AND g.id <= ?3 AND NOT EXISTS (
        SELECT 1 FROM dashboard_step_players s
        WHERE s.game_id = ?1 AND s.step_name = g.step_name AND s.player_id = g.player_id)
    GROUP BY g.step_name, g.player_id;
INSERT INTO dashboard_step_players SELECT ?1, step_name, player_id FROM dashboard_new_pairs;
INSERT INTO dashboard_step_counts
    SELECT ?1, step_name, COUNT(*), MIN(first_id) FROM dashboard_new_pairs GROUP BY step_name
    ON CONFLICT (game_id, step_name) DO UPDATE SET players = players + excluded.players,
        first_id = MIN(first_id, excluded.first_id);
INSERT INTO dashboard_step_attempts
    SELECT ?1, g.step_name, g.status = 1,
        CASE WHEN g.status = 1 AND g.step_count > 0 THEN g.step_duration / g.step_count ELSE 0 END,
        SUM(MAX(g.step_count, 0)), MIN(g.id)
    FROM progress g JOIN players p ON p.id = g.player_id
    WHERE p.game_id = ?1 AND g.id > ?2 AND g.id <= ?3
    GROUP BY 2, 3, 4
    ON CONFLICT (game_id, step_name, completed, seconds) DO UPDATE SET
        attempts = attempts + excluded.attempts, first_id = MIN(first_id, excluded.first_id);
INSERT INTO dashboard_rollup_state VALUES (?1, ?3)
    ON CONFLICT (game_id) DO UPDATE SET last_progress_id = excluded.last_progress_id;
)sql";

// The rollups and the rows above the folded id, in one statement (one snapshot): kind 0 is
// players per step (step_name, players, first arrival), kind 1 attempts (step_name,
// completed, seconds, attempts, first arrival). Pairs already folded are not counted again.
constexpr const char* kFunnelSql = R"sql(
WITH tail AS MATERIALIZED (
    SELECT g.id, g.step_name, g.player_id, g.status, g.step_count, g.step_duration
    FROM progress g CROSS JOIN players p ON p.id = g.player_id  -- CROSS: by id range first
    WHERE p.game_id = ?1 AND g.id > COALESCE(
        (SELECT last_progress_id FROM dashboard_rollup_state WHERE game_id = ?1), 0)
    AND g.id <= COALESCE((SELECT last_progress_id FROM dashboard_rollup_state WHERE game_id = ?1), 0) + )sql" SKYDIVE_LOOK_TAIL
                                   R"sql()
SELECT 0, step_name, players, 0, 0, first_id FROM dashboard_step_counts WHERE game_id = ?1
UNION ALL
SELECT 0, step_name, COUNT(*), 0, 0, MIN(first_id) FROM (
    SELECT t.step_name, t.player_id, MIN(t.id) AS first_id FROM tail t WHERE NOT EXISTS (
        SELECT 1 FROM dashboard_step_players s
        WHERE s.game_id = ?1 AND s.step_name = t.step_name AND s.player_id = t.player_id)
    GROUP BY 1, 2)
GROUP BY step_name
UNION ALL
SELECT 1, step_name, completed, seconds, attempts, first_id FROM dashboard_step_attempts WHERE game_id = ?1
UNION ALL
SELECT 1, t.step_name, t.status = 1,
    CASE WHEN t.status = 1 AND t.step_count > 0 THEN t.step_duration / t.step_count ELSE 0 END,
    SUM(MAX(t.step_count, 0)), MIN(t.id)
FROM tail t GROUP BY 2, 3, 4
)sql";

// The players a filtered funnel takes: ?1 the game, ?2..?4 an A/B group (?3 = 0: all),
// ?5..?6 when the rows arrived, ?7 a client version ('' all), ?8 a platform (-1 all).
#define SKYDIVE_FILTER                                                        \
    "p.game_id = ?1 AND g.received_at >= ?5 AND g.received_at < ?6 "          \
    "AND (?3 = 0 OR ((p.id * 7919 + ?2 * 104729) % NULLIF(?3, 0)) + 1 = ?4) " \
    "AND (?7 = '' OR p.client_version = ?7) AND (?8 < 0 OR p.platform = ?8)"

// Counts a player once per step however many rows it sent, and gives the lowest progress id among
// the rows that passed as the step's first arrival.
constexpr const char* kFilteredPlayersSql =
    "SELECT g.step_name, COUNT(DISTINCT g.player_id), MIN(g.id) FROM progress g "
    "JOIN players p ON p.id = g.player_id WHERE " SKYDIVE_FILTER " GROUP BY g.step_name";

// One row per step, completed flag and seconds per attempt. A completed row with step_count 3 and
// step_duration 90 stands for three attempts of 30 seconds; rows that are not completed go under 0
// seconds, and a negative step_count adds nothing. kFunnelSql and the fold use the same
// expressions, so filtered and unfiltered figures agree only while they stay alike.
constexpr const char* kFilteredAttemptsSql =
    "SELECT g.step_name, g.status = 1, CASE WHEN g.status = 1 AND g.step_count > 0 "
    "THEN g.step_duration / g.step_count ELSE 0 END, SUM(MAX(g.step_count, 0)), MIN(g.id) "
    "FROM progress g JOIN players p ON p.id = g.player_id WHERE " SKYDIVE_FILTER " GROUP BY 1, 2, 3";

#undef SKYDIVE_FILTER

// The (day, player) pairs with a report, from 29 days before ?2 to ?3 (?4 ms a day).
constexpr const char* kActiveSql =
    "SELECT DISTINCT received_at / ?4, player_id FROM requests WHERE game_id = ?1 AND player_id IS NOT NULL "
    "AND received_at >= ?2 - 29 * ?4 AND received_at < ?3";

// The same pairs from the activity rollup and the requests not folded yet, in one snapshot;
// for a range of whole days.
constexpr const char* kActiveRollupSql =
    "SELECT day, player_id FROM dashboard_active_days WHERE game_id = ?1 AND day >= ?2 / ?4 - 29 "
    "AND day < ?3 / ?4 UNION ALL SELECT DISTINCT r.received_at / ?4, r.player_id FROM requests r "
    "WHERE r.id > (SELECT last_request_id FROM dashboard_activity_state) AND r.id <= (SELECT last_request_id "
    "FROM dashboard_activity_state) + " SKYDIVE_LOOK_TAIL
    " AND r.game_id = ?1 AND r.player_id IS NOT NULL AND r.received_at >= ?2 - 29 * ?4 AND r.received_at < "
    "?3 AND NOT EXISTS ("
    "SELECT 1 FROM dashboard_active_days a WHERE a.game_id = ?1 AND a.day = r.received_at / ?4 "
    "AND a.player_id = r.player_id)";

// Installs per install day of [?2, ?3) and how many had a report 1, 3, 7, 14 and 30 days on.
constexpr const char* kRetentionSql = R"sql(
WITH cohort AS MATERIALIZED (
    SELECT id, first_seen / ?4 AS day FROM players INDEXED BY players_by_game
    WHERE game_id = ?1 AND first_seen >= ?2 AND first_seen < ?3),
back AS MATERIALIZED (
    SELECT DISTINCT c.id, c.day, r.received_at / ?4 - c.day AS n FROM requests r JOIN cohort c ON c.id = r.player_id
    WHERE r.game_id = ?1 AND r.received_at >= ?2 + ?4 AND r.received_at < ?3 + 31 * ?4
    AND r.received_at / ?4 - c.day IN (1, 3, 7, 14, 30))
SELECT day, SUM(installs), SUM(d1), SUM(d3), SUM(d7), SUM(d14), SUM(d30) FROM (
    SELECT day, COUNT(*) AS installs, 0 AS d1, 0 AS d3, 0 AS d7, 0 AS d14, 0 AS d30 FROM cohort GROUP BY day
    UNION ALL
    SELECT day, 0, SUM(n = 1), SUM(n = 3), SUM(n = 7), SUM(n = 14), SUM(n = 30) FROM back GROUP BY day)
GROUP BY day ORDER BY day
)sql";

// The retention triangle from the retention counts and the requests not folded yet, for a
// range of whole days; the unfolded requests look up their player by its key (CROSS: from
// the requests above the folded id).
constexpr const char* kRetentionRollupSql = R"sql(
SELECT day, SUM(installs), SUM(d1), SUM(d3), SUM(d7), SUM(d14), SUM(d30) FROM (
    SELECT first_seen / ?4 AS day, COUNT(*) AS installs, 0 AS d1, 0 AS d3, 0 AS d7, 0 AS d14, 0 AS d30
    FROM players INDEXED BY players_by_game WHERE game_id = ?1 AND first_seen >= ?2 AND first_seen < ?3
    GROUP BY 1
    UNION ALL
    SELECT day, 0, SUM((n = 1) * players), SUM((n = 3) * players), SUM((n = 7) * players),
        SUM((n = 14) * players), SUM((n = 30) * players) FROM (
        SELECT install_day AS day, n, players FROM dashboard_retention_counts
        WHERE game_id = ?1 AND install_day >= ?2 / ?4 AND install_day < ?3 / ?4
        UNION ALL
        SELECT day, n, 1 FROM (
            SELECT DISTINCT c.id, c.first_seen / ?4 AS day, r.received_at / ?4 - c.first_seen / ?4 AS n
            FROM requests r CROSS JOIN players c ON c.id = r.player_id
            WHERE r.id > (SELECT last_request_id FROM dashboard_activity_state) AND r.id <= (SELECT
                last_request_id FROM dashboard_activity_state) + )sql" SKYDIVE_LOOK_TAIL R"sql(
            AND r.game_id = ?1 AND c.game_id = ?1 AND c.first_seen >= ?2 AND c.first_seen < ?3
            AND r.received_at / ?4 - c.first_seen / ?4 IN (1, 3, 7, 14, 30) AND NOT EXISTS (
                SELECT 1 FROM dashboard_active_days a
                WHERE a.game_id = ?1 AND a.day = r.received_at / ?4 AND a.player_id = r.player_id)))
    GROUP BY day)
GROUP BY day ORDER BY day
)sql";

// The rollups are keyed by day and cannot split one, so a range may use them only when both ends
// fall on midnight UTC.
bool wholeDays(TimeRange range) { return range.fromMs % kDayMs == 0 && range.toMs % kDayMs == 0; }

// Runs every statement of `sql` with ?1..?n bound to `values`; false at the first failure.
bool runScript(sqlite3* db, const char* sql, const std::vector<std::int64_t>& values) {
    // SQLite compiles one statement per call and reports where the next one starts, so `rest`
    // walks through the script.
    const char* rest = sql;
    while (*rest != '\0') {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, rest, -1, &stmt, &tail) != SQLITE_OK) return false;
        rest = tail;
        if (stmt == nullptr) break;  // only white space was left
        // Unused numbers stay unbound.
        const int count = std::min(sqlite3_bind_parameter_count(stmt), static_cast<int>(values.size()));
        // The count is the highest number a statement uses: the DELETE in kRollupSql binds
        // nothing, its insert into the step players binds only ?1, and the final insert of the
        // state has ?1 and ?3 and binds all three values.
        for (int i = 1; i <= count; ++i) sqlite3_bind_int64(stmt, i, values[static_cast<std::size_t>(i - 1)]);
        // One step has to finish the statement, so a SELECT that returns a row would count as a
        // failure.
        const bool ok = sqlite3_step(stmt) == SQLITE_DONE;
        sqlite3_finalize(stmt);
        // Statements that ran before the failing one are not undone here; the callers wrap the
        // script in a transaction and roll it back.
        if (!ok) return false;
    }
    return true;
}

// One prepared statement, bound by position and stepped row by row; finalized on exit.
class Query : public sqlite::Row {
public:
    // The base starts with no statement and gets it here. When the SQL cannot be prepared it stays
    // null, and next and run then return false, so a caller sees a failed query as one without
    // rows.
    Query(sqlite3* db, const char* sql) : Row(nullptr) {
        if (sqlite3_prepare_v2(db, sql, -1, &_stmt, nullptr) != SQLITE_OK) _stmt = nullptr;
    }
    ~Query() { sqlite3_finalize(_stmt); }
    // Two copies would finalize the same statement twice.
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Binds the first argument to ?1, the second to ?2 and so on, and returns the query so that
    // next can follow in the same expression. Has to come before the first step.
    template <typename... Args>
    Query& bind(Args... args) {
        // The comma fold runs from left to right, which is what ties each argument to its number.
        // An argument beyond the statement's parameters is refused by SQLite and that result is
        // ignored, so callers may pass the day length to queries that have no ?4.
        int index = 1;
        (bindOne(index++, args), ...);
        return *this;
    }
    // The end of the rows and an error both give false.
    bool next() { return _stmt != nullptr && sqlite3_step(_stmt) == SQLITE_ROW; }
    // For statements that return no rows, such as an INSERT; a row coming back counts as failure.
    bool run() { return _stmt != nullptr && sqlite3_step(_stmt) == SQLITE_DONE; }

private:
    void bindOne(int i, std::int64_t v) { sqlite3_bind_int64(_stmt, i, v); }
    void bindOne(int i, std::int32_t v) { sqlite3_bind_int64(_stmt, i, v); }
    // The nullable form: a null pointer binds SQL NULL. The number is read during the call, so the
    // variable need not outlive it.
    void bindOne(int i, int64_t* v) { v ? sqlite3_bind_int64(_stmt, i, *v) : sqlite3_bind_null(_stmt, i); }
    void bindOne(int i, const std::string& v) {
        // bind takes its arguments by value, so the string is gone once bind returns;
        // SQLITE_TRANSIENT has SQLite keep a copy of its own for the steps that follow.
        sqlite3_bind_text(_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    void bindOne(int i, const char* v) { sqlite3_bind_text(_stmt, i, v, -1, SQLITE_TRANSIENT); }
};

#undef SKYDIVE_LOOK_TAIL

}  // namespace

// Opens the file twice, so that a long fold does not hold up the queries on the first connection.
// The first connection adds the rollup tables, the second only its temporary ones. Returns null,
// with the reason in `error` if given, when either fails.
std::unique_ptr<SqliteDashboardStore> SqliteDashboardStore::open(const std::filesystem::path& databaseFile,
                                                                 std::string* error) {
    const auto connect = [&](const char* tables) -> sqlite3* {
        sqlite3* db = nullptr;
        // With NOMUTEX SQLite does not lock the connection itself, so the store's mutexes have to.
        // Without the CREATE flag a missing file is an error.
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(databaseFile.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            if (error) *error = "cannot open " + databaseFile.string();
            // A failed open can still hand out a handle, which has to be closed.
            sqlite3_close(db);
            return nullptr;
        }
        // The fold, the settings and other processes compete for one write lock; a statement waits
        // up to five seconds for it before it fails as busy.
        sqlite3_busy_timeout(db, 5000);
        char* message = nullptr;
        if (tables != nullptr && sqlite3_exec(db, tables, nullptr, nullptr, &message) != SQLITE_OK) {
            if (error) *error = std::string("cannot add the dashboard's tables: ") + (message ? message : "");
            // SQLite allocated the message, so it is released with its own function, after the
            // text was copied into `error`.
            sqlite3_free(message);
            // When the script stopped after its BEGIN, closing the connection rolls the open
            // transaction back, so no half-made set of tables stays behind.
            sqlite3_close(db);
            return nullptr;
        }
        return db;
    };
    sqlite3* db = connect(kActivityTables);
    if (db == nullptr) return nullptr;
    // Temporary tables belong to the connection that made them, so they have to be created on the
    // one that folds.
    sqlite3* foldDb = connect(kConnectionTables);
    if (foldDb == nullptr) {
        sqlite3_close(db);
        return nullptr;
    }
    // The store owns both handles from here on and closes them in its destructor.
    return std::unique_ptr<SqliteDashboardStore>(new SqliteDashboardStore(db, foldDb));
}

// The thread starts in the body, after the members are initialized, because runFold uses the
// mutexes, the flags and _foldDb at once.
SqliteDashboardStore::SqliteDashboardStore(sqlite3* db, sqlite3* foldDb) : _db(db), _foldDb(foldDb) {
    _folder = std::thread([this] { runFold(); });
}

// Stops the thread before closing anything, since it may still be inside a batch on _foldDb. A
// round under way runs to its end first, so destruction can take as long as that round.
SqliteDashboardStore::~SqliteDashboardStore() {
    {
        // Setting the flag under the mutex keeps the wake-up from slipping in between the thread's
        // check of the flag and its going to sleep.
        std::lock_guard lock(_foldMutex);
        _stopping = true;
    }
    _foldWake.notify_all();
    _folder.join();
    sqlite3_close(_foldDb);
    sqlite3_close(_db);
}

// Compares what is stored with what the rollup queries can see, summed over the progress, activity
// and session rollups. Requests enter twice because activity and sessions each keep their own last
// folded id.
FoldProgress SqliteDashboardStore::foldProgress(std::int32_t gameId) const {
    std::lock_guard lock(_mutex);
    Query q(_db,
            "SELECT (SELECT COALESCE(MAX(id), 0) FROM progress), COALESCE((SELECT last_progress_id FROM "
            "dashboard_rollup_state WHERE game_id = ?1), 0), (SELECT COALESCE(MAX(id), 0) FROM requests), "
            "(SELECT last_request_id FROM dashboard_activity_state), "
            "(SELECT last_request_id FROM dashboard_session_state)");
    FoldProgress progress;
    // A failed query leaves the figures at their defaults.
    if (!q.bind(gameId).next()) return progress;
    for (const auto& [newest, folded] : {std::pair{q.integer(0), q.integer(1)},
                                         {q.integer(2), q.integer(3)},
                                         {q.integer(2), q.integer(4)}}) {
        progress.stored += newest;
        // Queries read up to kLookTailIds rows past the folded id, so those count as seen. With
        // 250,000 stored and 100,000 folded, 200,000 are counted; with 180,000 folded, all 250,000
        // are, as min stops at the newest id.
        progress.counted += std::min(newest, folded + kLookTailIds);
    }
    return progress;
}

std::vector<std::int32_t> SqliteDashboardStore::games() const {
    std::lock_guard lock(_mutex);
    std::vector<std::int32_t> games;
    // The list comes from the players, so a game appears once it has its first player.
    Query q(_db, "SELECT DISTINCT game_id FROM players ORDER BY game_id");
    while (q.next()) games.push_back(static_cast<std::int32_t>(q.integer(0)));
    return games;
}

// Puts together the headline figures of a range with one query for each group of figures. Ranges
// include their start and exclude their end.
Overview SqliteDashboardStore::overview(std::int32_t gameId, TimeRange range) const {
    std::lock_guard lock(_mutex);
    Overview o;
    // A player counts when the span from first_seen to last_seen meets the range, even without a
    // report inside it. New players are those among them whose first_seen is not before the start.
    if (Query q(_db,
                "SELECT COUNT(*), SUM(first_seen >= ?2) FROM players INDEXED BY players_by_last_seen "
                "WHERE game_id = ?1 AND last_seen >= ?2 AND first_seen < ?3");
        q.bind(gameId, range.fromMs, range.toMs).next()) {
        o.players = q.integer(0);
        o.newPlayers = q.integer(1);
    }
    if (Query q(_db,
                "SELECT COUNT(*) FROM requests WHERE game_id = ?1 AND endpoint = '/initialize' "
                "AND received_at >= ?2 AND received_at < ?3");
        q.bind(gameId, range.fromMs, range.toMs).next()) {
        o.launches = q.integer(0);
    }
    // Only "/updateSession" reports count here, while sessionStats takes sessions of all
    // endpoints, so the two numbers can differ.
    if (Query q(_db, wholeDays(range) ? kSessionTotalsRollupSql : kSessionTotalsSql);
        q.bind(gameId, range.fromMs, range.toMs, kDayMs).next()) {
        o.sessions = q.integer(0);
        o.playSeconds = q.integer(1);
    }
    Query days(_db,
               "SELECT first_seen / ?4 AS day, COUNT(*) FROM players INDEXED BY players_by_game "
               "WHERE game_id = ?1 AND first_seen >= ?2 AND first_seen < ?3 GROUP BY day ORDER BY day");
    // A day without installs has no entry in this list.
    o.newPlayersPerDay = rows::stepAll<DayCount>(days.bind(gameId, range.fromMs, range.toMs, kDayMs));
    return o;
}

// Does one round: at most one batch per game for the progress, then one each for activity and
// sessions. Returns true when rows are left for another round and sets `failed` when a batch could
// not be done. The lock is needed because the background thread and catchUp both call it.
bool SqliteDashboardStore::foldOnce(bool& failed) {
    std::lock_guard lock(_foldDbMutex);
    // Read once per round; rows that arrive later wait for the next one. On an empty table it is 0
    // and there is no progress to fold.
    std::int64_t newest = 0;
    {
        Query q(_foldDb, "SELECT COALESCE(MAX(id), 0) FROM progress");
        if (q.next()) newest = q.integer(0);
    }
    // The list is read to its end before the first batch, so no open read of the players spans the
    // transactions below.
    std::vector<std::int32_t> games;
    {
        Query q(_foldDb, "SELECT DISTINCT game_id FROM players");
        while (q.next()) games.push_back(static_cast<std::int32_t>(q.integer(0)));
    }
    const auto folded = [&](std::int32_t gameId) {
        Query q(_foldDb, "SELECT last_progress_id FROM dashboard_rollup_state WHERE game_id = ?1");
        q.bind(gameId);
        // A game without a state row starts from 0, below its first progress row.
        return q.next() ? q.integer(0) : std::int64_t{0};
    };
    bool more = false;
    for (const std::int32_t gameId : games) {
        if (folded(gameId) >= newest) continue;  // without taking the write lock
        // The write lock keeps two dashboards (or two processes) from folding a batch twice,
        // and progress ids grow in commit order, so every row up to `upTo` is there.
        if (sqlite3_exec(_foldDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            failed = true;
            return more;
        }
        // Read again now that the write lock is held, because another process may have folded this
        // batch since the check above.
        const std::int64_t done = folded(gameId);
        if (done >= newest) {
            // Nothing was written; this only gives the write lock back.
            sqlite3_exec(_foldDb, "COMMIT", nullptr, nullptr, nullptr);
            continue;
        }
        // With 60,000 new rows and none folded, three rounds go up to 25,000, 50,000 and 60,000,
        // and the first two report more to do.
        const std::int64_t upTo = std::min(newest, done + kRollupBatch);
        // Ids are shared by all games and the script picks out this game's rows. A game without a
        // row in the batch still has its state moved to `upTo`, so it does not come up again for
        // the same ids.
        const bool ok = runScript(_foldDb, kRollupSql, {gameId, done, upTo});
        // Counts and last folded id are kept or dropped together. After a rollback the same batch
        // is done again from the start, and no row is counted twice.
        sqlite3_exec(_foldDb, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
        if (!ok) {
            failed = true;
            return more;
        }
        more = more || upTo < newest;
    }
    // foldActivity has to stand on the left: with `more` first, a progress backlog would skip it
    // and the activity would wait until that was gone.
    return foldActivity(failed) || more;
}

// Folds one batch of requests into each of the two request rollups. A failure in the first skips
// the second, which then waits for a later round.
bool SqliteDashboardStore::foldActivity(bool& failed) {
    const bool activity =
        foldRequests("SELECT last_request_id FROM dashboard_activity_state", kActivityFoldSql, failed);
    if (failed) return false;
    // Kept in a variable of its own so that a backlog in the activity does not keep the sessions
    // from running.
    const bool sessions =
        foldRequests("SELECT last_request_id FROM dashboard_session_state", kSessionFoldSql, failed);
    return !failed && (activity || sessions);
}

// Runs one batch of `script` with ?1 the last folded id, as read by `foldedSql`, and ?2 the new
// one. foldOnce holds _foldDbMutex around it. Returns true when requests are left after this
// batch.
bool SqliteDashboardStore::foldRequests(const char* foldedSql, const char* script, bool& failed) {
    // Here -1 stands for a query that failed, which 0, for nothing folded yet, must not be
    // mistaken for.
    const auto value = [&](const char* sql) {
        Query q(_foldDb, sql);
        return q.next() ? q.integer(0) : std::int64_t{-1};
    };
    const std::int64_t newest = value("SELECT COALESCE(MAX(id), 0) FROM requests");
    if (newest < 0 || value(foldedSql) >= newest) return false;  // without taking the write lock
    if (sqlite3_exec(_foldDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        failed = true;
        return false;
    }
    const std::int64_t done = value(foldedSql);
    const std::int64_t upTo = std::min(newest, done + kActivityBatch);
    // A negative `done` means the state could not be read, so the batch fails and is rolled back.
    // When another process got there first, `done` has reached `newest` and an empty transaction
    // is committed.
    const bool ok = done >= 0 && (done >= newest || runScript(_foldDb, script, {done, upTo}));
    sqlite3_exec(_foldDb, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
    if (!ok) failed = true;
    return ok && upTo < newest;
}

// The thread's loop: a round, then either the next round at once or a wait. _foldMutex is held
// except while foldOnce runs, so a query can set _nudged and the destructor _stopping without
// waiting for a batch.
void SqliteDashboardStore::runFold() {
    std::unique_lock lock(_foldMutex);
    while (!_stopping) {
        lock.unlock();
        bool failed = false;
        const bool more = foldOnce(failed);
        lock.lock();
        // With a backlog it goes on without a pause; the loop condition still looks at _stopping
        // between rounds.
        if (more && !failed) continue;
        // New rows are noticed within about a second even when nobody nudges; after a failure,
        // such as a busy file, the wait is longer.
        const auto wait = failed ? std::chrono::seconds(5) : std::chrono::seconds(1);
        // The condition is tested before sleeping, so a nudge that came during the round is not
        // lost but starts another one right away.
        _foldWake.wait_for(lock, wait, [this] { return _stopping || _nudged; });
        _nudged = false;
    }
}

// Folds on the caller's thread, next to the background one, until nothing is left. The time is
// checked only after a round, so a limit of 0 still does one round and a long round can go past
// the limit. False means that a batch failed or the time ran out; what was folded by then stays.
bool SqliteDashboardStore::catchUp(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        bool failed = false;
        const bool more = foldOnce(failed);
        if (failed) return false;
        if (!more) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
}

// The steps of a game's funnel, for all players from the rollup and its tail, or for one A/B group
// from the progress rows, since the rollup does not keep the group.
std::vector<FunnelStep> SqliteDashboardStore::funnel(std::int32_t gameId,
                                                     std::optional<AbGroupFilter> group) const {
    std::lock_guard lock(_mutex);
    StepTally tally;
    if (!group) {
        {
            // Held for the flag alone, in a block of its own, so the thread does not wake up to a
            // mutex that is still taken.
            std::lock_guard wake(_foldMutex);
            _nudged = true;  // folds what this look found unfolded, off the request
        }
        _foldWake.notify_all();
        Query q(_db, kFunnelSql);
        q.bind(gameId);
        while (q.next()) {
            // The first column tells the kind of row and with it the meaning of the others. A step
            // can come twice in one kind, once from the rollup and once from the tail, and both go
            // into the tally.
            if (q.integer(0) == 0) {
                tally.addPlayers(q.text(1), q.integer(2), q.integer(5));
            } else {
                tally.addAttempts(q.text(1), static_cast<std::int32_t>(q.integer(2)), q.integer(3),
                                  q.integer(4), q.integer(5));
            }
        }
        return tally.steps();
    }
    // One A/B group: the same figures, computed from the rows of its players.
    const char* groupOf = "p.game_id = ?1 AND ((p.id * 7919 + ?2 * 104729) % ?3) + 1 = ?4";
    // Only fixed text is joined here; the game, test and group are bound as values below.
    const std::string players =
        std::string(
            "SELECT g.step_name, COUNT(DISTINCT g.player_id), MIN(g.id) FROM progress g "
            "JOIN players p ON p.id = g.player_id WHERE ") +
        groupOf + " GROUP BY g.step_name";
    const std::string attempts =
        std::string(
            "SELECT g.step_name, g.status = 1, CASE WHEN g.status = 1 AND g.step_count > 0 "
            "THEN g.step_duration / g.step_count ELSE 0 END, SUM(MAX(g.step_count, 0)), MIN(g.id) "
            "FROM progress g JOIN players p ON p.id = g.player_id WHERE ") +
        groupOf + " GROUP BY 1, 2, 3";
    // In SQLite a remainder by 0 is NULL and would match nobody; with 1 all players fall into
    // group 1.
    const std::int32_t groups = std::max(1, group->groups);
    Query q(_db, players.c_str());
    q.bind(gameId, group->testId, groups, group->group);
    while (q.next()) addStepPlayers(tally, q);
    Query a(_db, attempts.c_str());
    a.bind(gameId, group->testId, groups, group->group);
    while (a.next()) addStepAttempts(tally, a);
    return tally.steps();
}

// The funnel under a filter, read from the progress rows because the rollup keeps neither arrival
// times nor client versions or platforms. Conditions left out of the filter are passed as values
// that the SQL takes as "all".
std::vector<FunnelStep> SqliteDashboardStore::funnelOf(std::int32_t gameId,
                                                       const FunnelFilter& filter) const {
    std::lock_guard lock(_mutex);
    StepTally tally;
    // Zero groups switches the A/B condition off.
    const AbGroupFilter group = filter.group.value_or(AbGroupFilter{0, 0, 0});
    const std::int64_t platform = filter.platform.value_or(-1);
    Query q(_db, kFilteredPlayersSql);
    // Bound by position: test, number of groups and group are ?2 to ?4, the range ?5 and ?6, the
    // version ?7, the platform ?8. A negative number of groups becomes 0 and so means no group
    // condition.
    q.bind(gameId, group.testId, std::max(group.groups, 0), group.group, filter.range.fromMs,
           filter.range.toMs, filter.clientVersion, platform);
    while (q.next()) addStepPlayers(tally, q);
    Query a(_db, kFilteredAttemptsSql);
    // Has to get the same values as the query above, or players and attempts of a step would
    // describe different sets of rows.
    a.bind(gameId, group.testId, std::max(group.groups, 0), group.group, filter.range.fromMs,
           filter.range.toMs, filter.clientVersion, platform);
    while (a.next()) addStepAttempts(tally, a);
    return tally.steps();
}

std::optional<std::int64_t> SqliteDashboardStore::firstSeen(std::int32_t gameId) const {
    std::lock_guard lock(_mutex);
    Query q(_db, "SELECT MIN(first_seen) FROM players INDEXED BY players_by_game WHERE game_id = ?1");
    // MIN over no rows still returns one row, holding NULL, so the null check is what recognises a
    // game without players.
    if (!q.bind(gameId).next() || q.isNull(0)) return std::nullopt;
    return q.integer(0);
}

// Builds one entry per day of the range, then fills in the active players and the installs by day
// number.
std::vector<ActiveDay> SqliteDashboardStore::activePlayers(std::int32_t gameId, TimeRange range) const {
    std::lock_guard lock(_mutex);
    std::vector<ActiveDay> days = daysOf(range);
    const std::int64_t firstDay = range.fromMs / kDayMs;
    ActiveDayCounter counter;
    // Both queries reach back 29 days before the start, so the first day has thirty days of
    // activity to count from: a range starting on day 100 reads from day 71. The rollup form
    // leaves out tail pairs that are already folded, so a pair comes once.
    Query q(_db, wholeDays(range) ? kActiveRollupSql : kActiveSql);
    q.bind(gameId, range.fromMs, range.toMs, kDayMs);
    while (q.next()) counter.add(q.integer(0), q.integer(1));
    counter.countInto(days, firstDay);
    Query n(_db,
            "SELECT first_seen / ?4 AS day, COUNT(*) FROM players INDEXED BY players_by_game "
            "WHERE game_id = ?1 AND first_seen >= ?2 AND first_seen < ?3 GROUP BY day");
    n.bind(gameId, range.fromMs, range.toMs, kDayMs);
    while (n.next()) {
        // Installs of a day that has no entry in the list are passed over.
        if (ActiveDay* d = dayIn(days, firstDay, n.integer(0))) d->newPlayers = n.integer(1);
    }
    return days;
}

std::vector<PlayerSummary> SqliteDashboardStore::latestPlayers(std::int32_t gameId, int limit) const {
    std::lock_guard lock(_mutex);
    // The last step is the one with the highest progress id, and completions add up step_count
    // over completed rows. Ordering by id after last_seen keeps players with equal times in a
    // fixed order.
    Query q(_db,
            "SELECT p.id, p.device_model, p.device_os, p.client_version, p.first_seen, p.last_seen, "
            "p.initialize_count, "
            "(SELECT step_name FROM progress WHERE player_id = p.id ORDER BY id DESC LIMIT 1), "
            "(SELECT COALESCE(SUM(step_count), 0) FROM progress WHERE player_id = p.id AND status = 1) "
            "FROM players p WHERE p.game_id = ?1 ORDER BY p.last_seen DESC, p.id DESC LIMIT ?2");
    return rows::stepAll<PlayerSummary>(q.bind(gameId, static_cast<std::int64_t>(limit)));
}

// A player's summary: its own columns, its last step and its completions.
#define SKYDIVE_PLAYER_COLUMNS                                                                        \
    "SELECT p.id, p.device_model, p.device_os, p.client_version, p.first_seen, p.last_seen, "         \
    "p.initialize_count, (SELECT step_name FROM progress WHERE player_id = p.id ORDER BY id DESC "    \
    "LIMIT 1), (SELECT COALESCE(SUM(step_count), 0) FROM progress WHERE player_id = p.id AND status " \
    "= 1) "

// Both the id and the game have to match, so an id that belongs to another game gives no result.
std::optional<PlayerSummary> SqliteDashboardStore::playerById(std::int32_t gameId, std::int64_t id) const {
    std::lock_guard lock(_mutex);
    // The player is ?1 and the game ?2 here, the other way round from most queries in this class.
    Query q(_db, SKYDIVE_PLAYER_COLUMNS "FROM players p WHERE p.id = ?1 AND p.game_id = ?2");
    if (!q.bind(id, gameId).next()) return std::nullopt;
    return rows::Reader<PlayerSummary>::read(q);
}

// The page is chosen from the players' own columns first; only its rows look up their last
// step and completions.
std::vector<PlayerSummary> SqliteDashboardStore::playersContaining(std::int32_t gameId,
                                                                   const std::string& text,
                                                                   std::optional<std::int64_t> except,
                                                                   std::int64_t offset, int limit) const {
    std::lock_guard lock(_mutex);
    // With no `except`, ?6 is NULL and `id IS NOT NULL` holds for all players; with one, that
    // player is left out. The ordering is repeated outside because a join does not promise to keep
    // the order of its subquery. ESCAPE lets the pattern contain % and _ as ordinary characters.
    Query q(_db, SKYDIVE_PLAYER_COLUMNS
            "FROM (SELECT id, last_seen FROM players WHERE game_id = ?1 AND id IS NOT ?6 AND (?2 = '' OR "
            "device_id LIKE ?3 ESCAPE '\\' OR device_model LIKE ?3 ESCAPE '\\' OR device_os LIKE ?3 ESCAPE "
            "'\\') ORDER BY last_seen DESC, id DESC LIMIT ?4 OFFSET ?5) page CROSS JOIN players p ON p.id = "
            "page.id ORDER BY page.last_seen DESC, page.id DESC");
    // bind takes an optional number as a pointer, so the value needs a variable; the 0 is not used
    // when `except` is empty.
    std::int64_t key = except.value_or(0);
    return rows::stepAll<PlayerSummary>(q.bind(gameId, text, containsPattern(text),
                                               static_cast<std::int64_t>(limit), offset,
                                               except ? &key : static_cast<std::int64_t*>(nullptr)));
}

#undef SKYDIVE_PLAYER_COLUMNS

// One timeline of a player's steps, sessions and payments. `amount` is the status of a step and
// the duration of a session, and 0 for a payment, which has its currency in `name` and its price
// in `detail`. Events with the same time are ordered by `seq`, a request id for sessions and
// payments and a progress id for steps.
std::vector<PlayerEvent> SqliteDashboardStore::playerEvents(std::int32_t gameId,
                                                            std::int64_t playerId) const {
    std::lock_guard lock(_mutex);
    Query q(_db,
            "SELECT at, kind, name, amount, detail FROM ("
            "SELECT g.received_at AS at, 'step' AS kind, g.step_name AS name, g.status AS amount, "
            "CAST(g.step_duration AS TEXT) AS detail, g.id AS seq FROM progress g "
            "JOIN players p ON p.id = g.player_id WHERE p.game_id = ?1 AND p.id = ?2 "
            "UNION ALL SELECT s.received_at, 'session', '', s.duration, '', s.request_id FROM sessions s "
            "JOIN players p ON p.id = s.player_id WHERE p.game_id = ?1 AND p.id = ?2 "
            "UNION ALL SELECT received_at, 'payment', COALESCE(json_extract(fields, '$.currency'), ''), 0, "
            "COALESCE(json_extract(fields, '$.price'), ''), id FROM requests "
            "WHERE game_id = ?1 AND player_id = ?2 AND endpoint = '/payment') "
            "ORDER BY at, seq");
    return rows::stepAll<PlayerEvent>(q.bind(gameId, playerId));
}

// Sessions per exact length in seconds: from the rollup for whole days.
std::map<std::int64_t, std::int64_t> SqliteDashboardStore::sessionLengthCounts(std::int32_t gameId,
                                                                               TimeRange range) const {
    // Does not lock; sessionLengths and sessionStats hold _mutex when they call it.
    std::map<std::int64_t, std::int64_t> lengths;
    Query q(_db, wholeDays(range) ? kSessionLengthsRollupSql : kSessionLengthsSql);
    q.bind(gameId, range.fromMs, range.toMs, kDayMs);
    while (q.next()) lengths[q.integer(0)] += q.integer(1);
    return lengths;
}

std::vector<Bucket> SqliteDashboardStore::sessionLengths(std::int32_t gameId, TimeRange range) const {
    std::lock_guard lock(_mutex);
    return sessionBuckets(sessionLengthCounts(gameId, range));
}

// One row per install day, with the installs and the players seen exactly 1, 3, 7, 14 and 30 days
// later. Someone installed on day 100 and seen on days 101 and 107 counts under 1 and 7, not under
// 3. Install days without players have no row.
std::vector<RetentionRow> SqliteDashboardStore::retention(std::int32_t gameId, TimeRange range) const {
    std::lock_guard lock(_mutex);
    Query q(_db, wholeDays(range) ? kRetentionRollupSql : kRetentionSql);
    return rows::stepAll<RetentionRow>(q.bind(gameId, range.fromMs, range.toMs, kDayMs));
}

// Computes each player's group from its id, so no assignment is stored. Player 5 in test 2 with 3
// groups: 5 * 7919 + 2 * 104729 = 249053, the remainder by 3 is 2, and adding one gives group 3.
// The funnel and abTest use the same formula and have to keep to it.
std::vector<std::int64_t> SqliteDashboardStore::abGroupSizes(std::int32_t gameId, std::int32_t testId,
                                                             std::int32_t groups) const {
    std::lock_guard lock(_mutex);
    std::vector<std::int64_t> sizes(static_cast<std::size_t>(std::max(groups, 0)), 0);
    Query q(_db,
            "SELECT ((id * 7919 + ?2 * 104729) % ?3) + 1 AS grp, COUNT(*) FROM players "
            "WHERE game_id = ?1 GROUP BY grp");
    // At least 1, so that the remainder is defined; `sizes` is still empty when `groups` is 0 or
    // less.
    q.bind(gameId, testId, std::max(groups, 1));
    while (q.next()) {
        const std::int64_t g = q.integer(0);
        // Group 1 is at index 0. The check also covers `groups` of 0, where all players come back
        // as group 1 but there is no place for them, and groups without players keep their 0.
        if (g >= 1 && g <= groups) sizes[static_cast<std::size_t>(g - 1)] = q.integer(1);
    }
    return sizes;
}

// Players and completed steps per group for a range. Players are chosen by the span from
// first_seen to last_seen, steps by when their progress rows arrived.
AbCounts SqliteDashboardStore::abTest(std::int32_t gameId, std::int32_t testId, std::int32_t groups,
                                      TimeRange range) const {
    std::lock_guard lock(_mutex);
    AbCounts counts;
    counts.players.assign(static_cast<std::size_t>(std::max(groups, 0)), 0);
    const std::int32_t split = std::max(groups, 1);
    Query sizes(
        _db,
        "SELECT ((id * 7919 + ?2 * 104729) % ?3) + 1 AS grp, COUNT(*) FROM players INDEXED BY "
        "players_by_last_seen WHERE game_id = ?1 AND last_seen >= ?4 AND first_seen < ?5 GROUP BY grp");
    sizes.bind(gameId, testId, split, range.fromMs, range.toMs);
    while (sizes.next()) {
        const std::int64_t g = sizes.integer(0);
        if (g >= 1 && g <= groups) counts.players[static_cast<std::size_t>(g - 1)] = sizes.integer(1);
    }
    // The CASE gives NULL for rows that are not completed and COUNT skips those, so a step that
    // was only started in the range still appears, with 0 players. The last column is the step's
    // lowest progress id in the group.
    Query steps(_db,
                "SELECT ((p.id * 7919 + ?2 * 104729) % ?3) + 1 AS grp, g.step_name, "
                "COUNT(DISTINCT CASE WHEN g.status = 1 THEN g.player_id END), MIN(g.id) FROM progress g "
                "JOIN players p ON p.id = g.player_id WHERE p.game_id = ?1 AND g.received_at >= ?4 "
                "AND g.received_at < ?5 GROUP BY grp, g.step_name");
    steps.bind(gameId, testId, split, range.fromMs, range.toMs);
    while (steps.next()) {
        counts.steps.push_back(
            {static_cast<std::int32_t>(steps.integer(0)), steps.text(1), steps.integer(2), steps.integer(3)});
    }
    return counts;
}

std::vector<PerformanceRow> SqliteDashboardStore::performance(std::int32_t gameId) const {
    std::lock_guard lock(_mutex);
    // COUNT(*) takes in reports that lack a frame rate, while AVG leaves them out. Reports without
    // a device model share one group, as GROUP BY treats NULLs as equal.
    Query q(_db,
            "SELECT json_extract(fields, '$.deviceModel') AS model, "
            "CAST(json_extract(fields, '$.qualitySetting') AS INTEGER) AS quality, COUNT(*), "
            "AVG(CAST(json_extract(fields, '$.initialFps') AS REAL)), "
            "AVG(CAST(json_extract(fields, '$.finalFps') AS REAL)) "
            "FROM requests WHERE game_id = ?1 AND endpoint = '/performance' "
            "GROUP BY model, quality ORDER BY model, quality");
    return rows::stepAll<PerformanceRow>(q.bind(gameId));
}

// Totals over all the game's payments, whatever their time. The prices go to the tally as text;
// the SQL does no arithmetic on them.
std::vector<PaymentTotal> SqliteDashboardStore::paymentTotals(std::int32_t gameId) const {
    std::lock_guard lock(_mutex);
    PaymentTally tally;
    Query q(_db,
            "SELECT COALESCE(json_extract(fields, '$.currency'), ''), "
            "COALESCE(json_extract(fields, '$.price'), '') FROM requests "
            "WHERE game_id = ?1 AND endpoint = '/payment'");
    q.bind(gameId);
    while (q.next()) tally.add(q.text(0), q.text(1));
    return tally.totals();
}

std::vector<PaymentTotal> SqliteDashboardStore::revenue(std::int32_t gameId, TimeRange range) const {
    std::lock_guard lock(_mutex);
    PaymentTally tally;
    // Like paymentTotals but for a range, and with the player passed along; a payment without one
    // goes in as player 0.
    Query q(_db,
            "SELECT COALESCE(json_extract(fields, '$.currency'), ''), "
            "COALESCE(json_extract(fields, '$.price'), ''), COALESCE(player_id, 0) FROM requests "
            "WHERE game_id = ?1 AND endpoint = '/payment' AND received_at >= ?2 AND received_at < ?3");
    q.bind(gameId, range.fromMs, range.toMs);
    while (q.next()) tally.add(q.text(0), q.text(1), q.integer(2));
    return tally.totals();
}

SessionStats SqliteDashboardStore::sessionStats(std::int32_t gameId, TimeRange range) const {
    std::lock_guard lock(_mutex);
    // sessionStatsOf knows only the lengths and leaves playerDays at 0, so that figure is filled
    // in below and stays 0 if its query fails.
    SessionStats stats = sessionStatsOf(sessionLengthCounts(gameId, range));
    Query days(_db, wholeDays(range) ? kSessionPlayerDaysRollupSql : kSessionPlayerDaysSql);
    if (days.bind(gameId, range.fromMs, range.toMs, kDayMs).next()) stats.playerDays = days.integer(0);
    return stats;
}

std::vector<PaymentRow> SqliteDashboardStore::payments(std::int32_t gameId, int limit) const {
    std::lock_guard lock(_mutex);
    // Newest first by request id. A payment that lacks the subscription field is reported as '0'.
    Query q(_db,
            "SELECT COALESCE(player_id, 0), COALESCE(json_extract(fields, '$.receipt'), ''), "
            "COALESCE(json_extract(fields, '$.price'), ''), "
            "COALESCE(json_extract(fields, '$.currency'), ''), "
            "COALESCE(json_extract(fields, '$.isSubscription'), '0'), received_at FROM requests "
            "WHERE game_id = ?1 AND endpoint = '/payment' ORDER BY id DESC LIMIT ?2");
    return rows::stepAll<PaymentRow>(q.bind(gameId, static_cast<std::int64_t>(limit)));
}

std::vector<SettingsRecord> SqliteDashboardStore::settingsHistory(std::int32_t gameId) const {
    // In SQLite a negative LIMIT means no limit.
    return settings(gameId, -1);
}

// No value means that the game has no saved settings, or that they could not be read.
std::optional<SettingsRecord> SqliteDashboardStore::currentSettings(std::int32_t gameId) const {
    auto newest = settings(gameId, 1);
    if (newest.empty()) return std::nullopt;
    return std::move(newest.front());
}

std::vector<SettingsRecord> SqliteDashboardStore::settings(std::int32_t gameId, std::int64_t limit) const {
    std::lock_guard lock(_mutex);
    // The version number is the count of the game's rows up to this one, so other games' saves
    // leave no gaps: rows with ids 4, 9 and 10 are versions 1, 2 and 3.
    Query q(
        _db,
        "SELECT (SELECT COUNT(*) FROM dashboard_settings o WHERE o.game_id = s.game_id AND o.id <= s.id), "
        "changed_at, body, restored_from FROM dashboard_settings s WHERE game_id = ?1 "
        "ORDER BY id DESC LIMIT ?2");
    return rows::stepAll<SettingsRecord>(q.bind(gameId, limit));
}

// Adds a new row and leaves the older ones as they are; restoring is also a new save, which names
// the version it came from. Returns the new version's number, or nothing when the insert fails.
std::optional<std::int64_t> SqliteDashboardStore::saveSettings(std::int32_t gameId, const std::string& body,
                                                               std::int64_t at,
                                                               std::optional<std::int64_t> restoredFrom) {
    std::lock_guard lock(_mutex);
    Query q(_db,
            "INSERT INTO dashboard_settings (game_id, changed_at, body, restored_from) "
            "VALUES (?1, ?2, ?3, ?4)");
    std::int64_t from = restoredFrom.value_or(0);
    q.bind(gameId, at, body, restoredFrom ? &from : static_cast<std::int64_t*>(nullptr));
    if (!q.run()) return std::nullopt;
    // Numbered per game, in the order the game's versions were saved.
    Query n(_db, "SELECT COUNT(*) FROM dashboard_settings WHERE game_id = ?1 AND id <= ?2");
    // The last row id belongs to the connection, so _mutex has to stay held from the insert to
    // here, or another save on _db could replace it. The count is the one `settings` uses, so the
    // number matches the history.
    if (!n.bind(gameId, static_cast<std::int64_t>(sqlite3_last_insert_rowid(_db))).next())
        return std::nullopt;
    return n.integer(0);
}

}  // namespace tracker::dashboard
