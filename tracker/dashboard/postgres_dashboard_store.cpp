/*
 * Answers the dashboard's questions from PostgreSQL over one connection, which a mutex hands to
 * one caller at a time. Under that lock a method sends prepared statements through run, which
 * reconnects when needed, and turns the rows into figures, partly in SQL and partly in tallies.
 * Figures that have a rollup table are read from it for whole UTC days, together with the newest
 * rows not folded yet, up to kLookTailIds ids past the folded one. Other ranges and filtered
 * funnels read the raw rows. A query that fails yields no rows, so its figures stay empty or at
 * their defaults.
 */
#include "tracker/dashboard/postgres_dashboard_store.hpp"

#include <algorithm>
#include <map>

#include "tracker/dashboard/dashboard_rows.hpp"
#include "tracker/dashboard/payment_tally.hpp"
#include "tracker/dashboard/session_tally.hpp"
#include "tracker/dashboard/step_tally.hpp"
#include "tracker/store/pg_connection.hpp"
#include "tracker/store/pg_values.hpp"

namespace tracker::dashboard {

using pg::Param;
using pg::Result;

// A value is the query's place in kSql, the number in its prepared name and the key given to run.
// A new query therefore goes to the same position here and in kSql, before kQueryCount, which must
// stay last because it is the number of queries. Where a query has a twin ending in Rollup, both
// take the same parameters and return the same columns, so one piece of reading code serves
// either.
enum PostgresDashboardStore::Query : int {
    kGames,
    kPlayersSeen,
    kLaunches,
    kSessions,
    kNewPerDay,
    kFunnel,
    kStepPlayers,
    kStepAttempts,
    kLatestPlayers,
    kRetention,
    kGroupSizes,
    kPerformance,
    kPaymentPrices,
    kPayments,
    kSettings,
    kSaveSettings,
    kFirstSeen,
    kActive,
    kFilteredPlayers,
    kFilteredAttempts,
    kAbSizes,
    kAbSteps,
    kRevenue,
    kSessionLengthCounts,
    kSessionPlayerDays,
    kFindPlayers,
    kPlayerEvents,
    kActiveRollup,
    kRetentionRollup,
    kSessionTotalsRollup,
    kSessionLengthCountsRollup,
    kSessionPlayerDaysRollup,
    kPlayerById,
    kFoldProgress,
    kQueryCount
};

namespace {

// kLookTailIds as SQL text.
#define SKYDIVE_LOOK_TAIL "100000"
// The SQL needs the number as text while foldProgress uses the constant. Changing only one of them
// stops the build here, instead of letting the reported progress disagree with what the queries
// read.
static_assert(kLookTailIds == 100'000);

// The rows not folded yet are few once the fold caught up, but the planner cannot know how
// few (the folded id is read by the same statement): each tail's check against a rollup is
// kept a probe of the rollup's key per tail row ("OFFSET 0" keeps the planner from turning
// it into a join that reads the whole rollup). A rollup nothing was folded into yet is not
// looked at: a plan made while it is empty reads it from end to end for each row, while the
// fold fills it.

// Days as kDayMs, written out so the planner matches the schema's statistics on the install
// day (players_first_day).
#define SKYDIVE_DAY_MS "86400000"
// Dividing ms since the epoch by this length gives a UTC day number: 172,800,000 / 86,400,000 is
// day 2, which is 1970-01-03. SQL and C++ have to divide by the same length, or the day numbers in
// the rows would miss the entries that activePlayers looks up.
static_assert(kDayMs == 86'400'000);

// The players a filtered funnel takes: $2..$4 an A/B group ($3 = 0: all), $5..$6 when the
// rows arrived, $7 a client version ('' all), $8 a platform (-1 all).
#define SKYDIVE_FILTER                                                                               \
    "p.game_id = $1 AND g.received_at >= $5::bigint AND g.received_at < $6::bigint "                 \
    "AND ($3::int = 0 OR ((p.id * 7919 + $2::bigint * 104729) % NULLIF($3::int, 0)) + 1 = $4::int) " \
    "AND ($7::text = '' OR p.client_version = $7::text) AND ($8::int < 0 OR p.platform = $8::int)"

// $2..$4 pick one A/B group of the game's players.
#define SKYDIVE_GROUP_OF "p.game_id = $1 AND ((p.id * 7919 + $2::bigint * 104729) % $3::int) + 1 = $4"

// The sessions not folded yet whose report arrived in [$2, $3), each looking up its own
// request (LATERAL ... OFFSET 0: a plan made for any range would otherwise read the range's
// requests to join them).
#define SKYDIVE_SESSION_TAIL                                                                              \
    "FROM sessions s CROSS JOIN LATERAL (SELECT endpoint, game_id, received_at FROM requests WHERE id = " \
    "s.request_id OFFSET 0) r WHERE s.request_id > (SELECT folded_id FROM dashboard_session_horizon) "    \
    "AND s.request_id <= (SELECT folded_id FROM dashboard_session_horizon) + " SKYDIVE_LOOK_TAIL          \
    " AND r.game_id = $1 AND r.received_at >= $2 AND r.received_at < $3"

// (duration, via_update, reports) of whole days: the rollup's and the tail's.
#define SKYDIVE_SESSION_LENGTHS                                                                          \
    "SELECT duration, via_update, reports FROM dashboard_session_lengths WHERE game_id = $1 AND day >= " \
    "$2::bigint / " SKYDIVE_DAY_MS " AND day < $3::bigint / " SKYDIVE_DAY_MS                             \
    " UNION ALL SELECT s.duration::bigint, r.endpoint = '/updateSession', 1::bigint " SKYDIVE_SESSION_TAIL

// Indexed by Query, so the order here is the order of the enum. The rollup queries read the folded
// id in the same statement as the rollup and the tail above it: one snapshot covers all three, so
// a fold that commits meanwhile can neither count a row twice nor drop it. Tail rows whose player
// and day, or player and step, are already in a rollup are left out where distinct players are
// counted, while attempts and session lengths are simply added up.
const char* const kSql[] = {
    "SELECT DISTINCT game_id FROM players ORDER BY game_id",
    "SELECT COUNT(*), COUNT(*) FILTER (WHERE first_seen >= $2) FROM players "
    "WHERE game_id = $1 AND last_seen >= $2 AND first_seen < $3",
    "SELECT COUNT(*) FROM requests WHERE game_id = $1 AND endpoint = '/initialize' "
    "AND received_at >= $2 AND received_at < $3",
    "SELECT COUNT(*), COALESCE(SUM(s.duration), 0) FROM sessions s JOIN requests r ON r.id = s.request_id "
    "WHERE r.game_id = $1 AND r.endpoint = '/updateSession' AND r.received_at >= $2 AND r.received_at < $3",
    "SELECT first_seen / " SKYDIVE_DAY_MS
    " AS day, COUNT(*) FROM players WHERE game_id = $1 "
    "AND first_seen >= $2 AND first_seen < $3 GROUP BY day ORDER BY day",
    // The rollups and the rows above the folded id, in one snapshot: kind 0 is players per
    // step (step_name, players, first arrival), kind 1 attempts (step_name, completed,
    // seconds, attempts, first arrival). Pairs already folded are not counted again.
    "WITH tail AS MATERIALIZED (SELECT g.id, g.step_name, g.player_id, g.status, g.step_count, "
    "g.step_duration FROM progress g JOIN players p ON p.id = g.player_id WHERE p.game_id = $1 "
    "AND g.id > (SELECT folded_id FROM dashboard_rollup_horizon) AND g.id <= (SELECT folded_id FROM "
    "dashboard_rollup_horizon) + " SKYDIVE_LOOK_TAIL
    ") "
    "SELECT 0, step_name, players, 0::bigint, 0::bigint, first_id FROM dashboard_step_counts "
    "WHERE game_id = $1 "
    "UNION ALL SELECT 0, step_name, COUNT(*), 0, 0, MIN(first_id) FROM (SELECT t.step_name, t.player_id, "
    "MIN(t.id) AS first_id FROM tail t WHERE ((SELECT folded_id FROM dashboard_rollup_horizon) = 0 OR NOT "
    "EXISTS (SELECT 1 FROM dashboard_step_players s WHERE s.game_id = $1 AND s.step_name = t.step_name AND "
    "s.player_id = t.player_id OFFSET 0)) GROUP BY 1, 2) "
    "pairs GROUP BY step_name "
    "UNION ALL SELECT 1, step_name, completed, seconds, attempts, first_id FROM dashboard_step_attempts "
    "WHERE game_id = $1 "
    "UNION ALL SELECT 1, t.step_name, (t.status = 1)::int, CASE WHEN t.status = 1 AND t.step_count > 0 "
    "THEN t.step_duration / t.step_count ELSE 0 END, SUM(GREATEST(t.step_count, 0)), MIN(t.id) "
    "FROM tail t GROUP BY 2, 3, 4",
    "SELECT step_name, COUNT(*), MIN(first_id) FROM (SELECT g.step_name, g.player_id, MIN(g.id) AS first_id "
    "FROM progress g JOIN players p ON p.id = g.player_id WHERE " SKYDIVE_GROUP_OF
    " GROUP BY g.step_name, g.player_id) pairs GROUP BY step_name",
    "SELECT g.step_name, (g.status = 1)::int, CASE WHEN g.status = 1 AND g.step_count > 0 "
    "THEN g.step_duration / g.step_count ELSE 0 END AS seconds, SUM(GREATEST(g.step_count, 0)), MIN(g.id) "
    "FROM progress g JOIN players p ON p.id = g.player_id WHERE " SKYDIVE_GROUP_OF " GROUP BY 1, 2, 3",
    "SELECT p.id, p.device_model, p.device_os, p.client_version, p.first_seen, p.last_seen, "
    "p.initialize_count, "
    "COALESCE((SELECT step_name FROM progress WHERE player_id = p.id ORDER BY id DESC LIMIT 1), ''), "
    "(SELECT COALESCE(SUM(step_count), 0) FROM progress WHERE player_id = p.id AND status = 1) "
    "FROM players p WHERE p.game_id = $1 ORDER BY p.last_seen DESC, p.id DESC LIMIT $2",
    // Installs per install day of [$2, $3) and how many had a report 1, 3, 7, 14 and 30 days on.
    "WITH cohort AS MATERIALIZED (SELECT id, first_seen / " SKYDIVE_DAY_MS
    " AS day FROM players "
    "WHERE game_id = $1 AND first_seen >= $2 AND first_seen < $3), "
    "back AS MATERIALIZED (SELECT DISTINCT c.id, c.day, r.received_at / " SKYDIVE_DAY_MS
    " - c.day AS n "
    "FROM requests r JOIN cohort c ON c.id = r.player_id WHERE r.game_id = $1 "
    "AND r.received_at >= $2::bigint + " SKYDIVE_DAY_MS
    " AND r.received_at < $3::bigint + 31 * " SKYDIVE_DAY_MS
    "::bigint"
    " AND r.received_at / " SKYDIVE_DAY_MS
    " - c.day IN (1, 3, 7, 14, 30)) "
    "SELECT day, SUM(installs)::bigint, SUM(d1)::bigint, SUM(d3)::bigint, SUM(d7)::bigint, SUM(d14)::bigint, "
    "SUM(d30)::bigint FROM (SELECT day, COUNT(*) AS installs, 0 AS d1, 0 AS d3, 0 AS d7, 0 AS d14, 0 AS d30 "
    "FROM cohort GROUP BY day UNION ALL SELECT day, 0, COUNT(*) FILTER (WHERE n = 1), "
    "COUNT(*) FILTER (WHERE n = 3), COUNT(*) FILTER (WHERE n = 7), COUNT(*) FILTER (WHERE n = 14), "
    "COUNT(*) FILTER (WHERE n = 30) FROM back GROUP BY day) parts GROUP BY day ORDER BY day",
    "SELECT ((id * 7919 + $2::bigint * 104729) % $3::int) + 1 AS grp, COUNT(*) FROM players "
    "WHERE game_id = $1 GROUP BY grp",
    "SELECT COALESCE(fields::json ->> 'deviceModel', '') AS model, "
    "COALESCE((fields::json ->> 'qualitySetting')::int, 0) AS quality, COUNT(*), "
    "AVG((fields::json ->> 'initialFps')::float8), AVG((fields::json ->> 'finalFps')::float8) "
    "FROM requests WHERE game_id = $1 AND endpoint = '/performance' GROUP BY model, quality "
    "ORDER BY model, quality",
    "SELECT COALESCE(fields::json ->> 'currency', ''), COALESCE(fields::json ->> 'price', '') "
    "FROM requests WHERE game_id = $1 AND endpoint = '/payment'",
    "SELECT COALESCE(player_id, 0), COALESCE(fields::json ->> 'receipt', ''), "
    "COALESCE(fields::json ->> 'price', ''), COALESCE(fields::json ->> 'currency', ''), "
    "COALESCE(fields::json ->> 'isSubscription', '0'), received_at FROM requests "
    "WHERE game_id = $1 AND endpoint = '/payment' ORDER BY id DESC LIMIT $2",
    // Versions are numbered per game, in the order the game's versions were saved.
    "SELECT (SELECT COUNT(*) FROM dashboard_settings o WHERE o.game_id = s.game_id AND o.id <= s.id), "
    "changed_at, body, restored_from FROM dashboard_settings s WHERE game_id = $1 ORDER BY id DESC LIMIT $2",
    "INSERT INTO dashboard_settings (game_id, changed_at, body, restored_from) VALUES ($1, $2, $3, $4) "
    "RETURNING (SELECT COUNT(*) + 1 FROM dashboard_settings o WHERE o.game_id = $1 "
    "AND o.id < dashboard_settings.id)",
    "SELECT MIN(first_seen) FROM players WHERE game_id = $1",
    // The (day, player) pairs with a report, from 29 days before $2 to $3.
    "SELECT DISTINCT received_at / " SKYDIVE_DAY_MS
    ", player_id FROM requests WHERE game_id = $1 "
    "AND player_id IS NOT NULL AND received_at >= $2::bigint - 29 * " SKYDIVE_DAY_MS
    "::bigint AND received_at < $3",
    "SELECT step_name, COUNT(*), MIN(first_id) FROM (SELECT g.step_name, g.player_id, MIN(g.id) AS first_id "
    "FROM progress g JOIN players p ON p.id = g.player_id WHERE " SKYDIVE_FILTER
    " GROUP BY g.step_name, g.player_id) pairs GROUP BY step_name",
    "SELECT g.step_name, (g.status = 1)::int, CASE WHEN g.status = 1 AND g.step_count > 0 "
    "THEN g.step_duration / g.step_count ELSE 0 END AS seconds, SUM(GREATEST(g.step_count, 0)), MIN(g.id) "
    "FROM progress g JOIN players p ON p.id = g.player_id WHERE " SKYDIVE_FILTER " GROUP BY 1, 2, 3",
    "SELECT ((id * 7919 + $2::bigint * 104729) % $3::int) + 1 AS grp, COUNT(*) FROM players "
    "WHERE game_id = $1 AND last_seen >= $4 AND first_seen < $5 GROUP BY grp",
    "SELECT ((p.id * 7919 + $2::bigint * 104729) % $3::int) + 1 AS grp, g.step_name, "
    "COUNT(DISTINCT g.player_id) FILTER (WHERE g.status = 1), MIN(g.id) FROM progress g "
    "JOIN players p ON p.id = g.player_id WHERE p.game_id = $1 AND g.received_at >= $4 "
    "AND g.received_at < $5 GROUP BY grp, g.step_name",
    "SELECT COALESCE(fields::json ->> 'currency', ''), COALESCE(fields::json ->> 'price', ''), "
    "COALESCE(player_id, 0) FROM requests WHERE game_id = $1 AND endpoint = '/payment' "
    "AND received_at >= $2 AND received_at < $3",
    "SELECT s.duration, COUNT(*) FROM sessions s JOIN requests r ON r.id = s.request_id "
    "WHERE r.game_id = $1 AND r.received_at >= $2 AND r.received_at < $3 GROUP BY s.duration",
    "SELECT COUNT(*) FROM (SELECT DISTINCT s.player_id, r.received_at / " SKYDIVE_DAY_MS
    " FROM sessions s JOIN requests r ON r.id = s.request_id "
    "WHERE r.game_id = $1 AND r.received_at >= $2 AND r.received_at < $3) pairs",
    "SELECT p.id, p.device_model, p.device_os, p.client_version, p.first_seen, p.last_seen, "
    "p.initialize_count, "
    "COALESCE((SELECT step_name FROM progress WHERE player_id = p.id ORDER BY id DESC LIMIT 1), ''), "
    "(SELECT COALESCE(SUM(step_count), 0) FROM progress WHERE player_id = p.id AND status = 1) "
    // The page is chosen from the players' own columns first; only its rows look up their
    // last step and completions.
    "FROM (SELECT id, last_seen FROM players WHERE game_id = $1 AND id IS DISTINCT FROM $6::bigint AND "
    "($2::text = '' OR device_id LIKE $3 ESCAPE '\\' OR device_model LIKE $3 ESCAPE '\\' OR device_os LIKE "
    "$3 "
    "ESCAPE '\\') ORDER BY last_seen DESC, id DESC LIMIT $4 OFFSET $5) page JOIN players p ON p.id = page.id "
    "ORDER BY page.last_seen DESC, page.id DESC",
    "SELECT at, kind, name, amount, detail FROM ("
    "SELECT g.received_at AS at, 'step' AS kind, g.step_name AS name, g.status::bigint AS amount, "
    "g.step_duration::text AS detail, g.id AS seq FROM progress g "
    "JOIN players p ON p.id = g.player_id WHERE p.game_id = $1 AND p.id = $2 "
    "UNION ALL SELECT s.received_at, 'session', '', s.duration, '', s.request_id FROM sessions s "
    "JOIN players p ON p.id = s.player_id WHERE p.game_id = $1 AND p.id = $2 "
    "UNION ALL SELECT received_at, 'payment', COALESCE(fields::json ->> 'currency', ''), 0, "
    "COALESCE(fields::json ->> 'price', ''), id FROM requests "
    "WHERE game_id = $1 AND player_id = $2 AND endpoint = '/payment') events ORDER BY at, seq",
    // The pairs of kActive from the activity rollup and the requests not folded yet, in one
    // snapshot; for a range of whole days.
    "SELECT day, player_id FROM dashboard_active_days WHERE game_id = $1 AND day >= $2::bigint "
    "/ " SKYDIVE_DAY_MS " - 29 AND day < $3::bigint / " SKYDIVE_DAY_MS
    " UNION ALL SELECT DISTINCT r.received_at / " SKYDIVE_DAY_MS
    ", r.player_id FROM requests r WHERE r.id > (SELECT folded_id FROM dashboard_activity_horizon) "
    "AND r.id <= (SELECT folded_id FROM dashboard_activity_horizon) + " SKYDIVE_LOOK_TAIL
    " "
    "AND r.game_id = $1 AND r.player_id IS NOT NULL AND r.received_at >= $2::bigint - 29 * " SKYDIVE_DAY_MS
    "::bigint AND r.received_at < $3 AND ((SELECT folded_id FROM dashboard_activity_horizon) = 0 OR NOT "
    "EXISTS (SELECT 1 FROM dashboard_active_days a WHERE a.game_id = $1 AND a.day = r.received_at "
    "/ " SKYDIVE_DAY_MS " AND a.player_id = r.player_id OFFSET 0))",
    // kRetention from the retention counts and the requests not folded yet, for whole days.
    "SELECT day, SUM(installs)::bigint, SUM(d1)::bigint, SUM(d3)::bigint, SUM(d7)::bigint, SUM(d14)::bigint, "
    "SUM(d30)::bigint FROM (SELECT first_seen / " SKYDIVE_DAY_MS
    " AS day, COUNT(*) AS installs, 0 AS d1, 0 AS d3, 0 AS d7, "
    "0 AS d14, 0 AS d30 FROM players WHERE game_id = $1 AND first_seen >= $2 AND first_seen < $3 GROUP BY 1 "
    "UNION ALL SELECT day, 0, SUM(players) FILTER (WHERE n = 1), SUM(players) FILTER (WHERE n = 3), "
    "SUM(players) FILTER (WHERE n = 7), SUM(players) FILTER (WHERE n = 14), SUM(players) FILTER (WHERE n = "
    "30) "
    "FROM (SELECT install_day AS day, n, players FROM dashboard_retention_counts WHERE game_id = $1 "
    "AND install_day >= $2::bigint / " SKYDIVE_DAY_MS " AND install_day < $3::bigint / " SKYDIVE_DAY_MS
    " UNION ALL SELECT day, n, 1 FROM (SELECT DISTINCT c.id, c.first_seen / " SKYDIVE_DAY_MS
    " AS day, r.received_at / " SKYDIVE_DAY_MS " - c.first_seen / " SKYDIVE_DAY_MS
    " AS n FROM requests r JOIN players c ON c.id = r.player_id "
    "WHERE r.id > (SELECT folded_id FROM dashboard_activity_horizon) AND r.id <= (SELECT folded_id FROM "
    "dashboard_activity_horizon) + " SKYDIVE_LOOK_TAIL
    " AND r.game_id = $1 AND c.game_id = $1 "
    "AND c.first_seen >= $2 AND c.first_seen < $3 AND r.received_at / " SKYDIVE_DAY_MS
    " - c.first_seen / " SKYDIVE_DAY_MS
    " IN (1, 3, 7, 14, 30) AND ((SELECT folded_id FROM dashboard_activity_horizon) = 0 OR NOT EXISTS ("
    "SELECT 1 FROM dashboard_active_days a WHERE a.game_id = $1 AND a.day = r.received_at / " SKYDIVE_DAY_MS
    " AND a.player_id = r.player_id OFFSET 0))) tail) back GROUP BY day) parts GROUP BY day ORDER BY day",
    // The session figures of whole days from the session rollup and the sessions not folded
    // yet, in one snapshot: sessions and play seconds of the "/updateSession" reports...
    "SELECT COALESCE(SUM(reports), 0)::bigint, COALESCE(SUM(duration * reports), 0)::bigint "
    "FROM (" SKYDIVE_SESSION_LENGTHS ") lengths WHERE via_update",
    // ...sessions per exact length...
    "SELECT duration, SUM(reports)::bigint FROM (" SKYDIVE_SESSION_LENGTHS ") lengths GROUP BY duration",
    // ...and the (player, day) pairs with a session.
    "SELECT (SELECT COUNT(*) FROM dashboard_session_days WHERE game_id = $1 AND day >= $2::bigint "
    "/ " SKYDIVE_DAY_MS " AND day < $3::bigint / " SKYDIVE_DAY_MS
    ") + (SELECT COUNT(*) FROM (SELECT DISTINCT r.received_at / " SKYDIVE_DAY_MS
    " AS day, s.player_id AS player " SKYDIVE_SESSION_TAIL
    ") t WHERE (SELECT folded_id FROM dashboard_session_horizon) = 0 OR NOT EXISTS (SELECT 1 FROM "
    "dashboard_session_days d WHERE d.game_id = $1 AND d.day = t.day AND d.player_id = t.player OFFSET 0))",
    "SELECT p.id, p.device_model, p.device_os, p.client_version, p.first_seen, p.last_seen, "
    "p.initialize_count, "
    "COALESCE((SELECT step_name FROM progress WHERE player_id = p.id ORDER BY id DESC LIMIT 1), ''), "
    "(SELECT COALESCE(SUM(step_count), 0) FROM progress WHERE player_id = p.id AND status = 1) "
    "FROM players p WHERE p.id = $1 AND p.game_id = $2",
    "SELECT (SELECT COALESCE(MAX(id), 0) FROM progress), (SELECT folded_id FROM dashboard_rollup_horizon), "
    "(SELECT COALESCE(MAX(id), 0) FROM requests), (SELECT folded_id FROM dashboard_activity_horizon), "
    "(SELECT folded_id FROM dashboard_session_horizon)",
};
// Catches a query added to only one of the two lists. It compares the counts alone: two entries in
// the wrong order still build, and run would then send the wrong statement.
static_assert(std::size(kSql) == PostgresDashboardStore::kQueryCount);

#undef SKYDIVE_SESSION_LENGTHS
#undef SKYDIVE_SESSION_TAIL
#undef SKYDIVE_LOOK_TAIL
#undef SKYDIVE_GROUP_OF
#undef SKYDIVE_FILTER
#undef SKYDIVE_DAY_MS

// The name a statement has on the server, "d0" for kGames. Both connected, which prepares it, and
// run, which executes it, must build it here so that they agree.
std::string nameOf(int q) { return "d" + std::to_string(q); }

// The rollups keep day numbers and no time of day, so they can answer only for ranges that begin
// and end at 00:00 UTC. From 86,400,000 to 172,800,000 is exactly day 1 and passes; from
// 86,401,000 leaves a remainder of 1,000 and sends the caller to the raw rows.
bool wholeDays(TimeRange range) { return range.fromMs % kDayMs == 0 && range.toMs % kDayMs == 0; }

}  // namespace

// Returns a store that is connected and has its statements prepared, or null with the reason in
// `error`. The lock is declared after the store, so on failure it is released before the store and
// the mutex inside it are destroyed.
std::unique_ptr<PostgresDashboardStore> PostgresDashboardStore::open(const std::string& url,
                                                                     std::string* error) {
    std::unique_ptr<PostgresDashboardStore> store(new PostgresDashboardStore(url));
    std::lock_guard lock(store->_mutex);
    if (!store->connected(error)) return nullptr;
    // Has to be set before the store is handed out, since funnel uses it without checking for
    // null.
    store->_rollup = std::make_unique<PostgresFunnelRollup>(url);
    return store;
}

// PQfinish accepts a null connection, so a store that never got one can be destroyed as well.
PostgresDashboardStore::~PostgresDashboardStore() { PQfinish(_conn); }

// Gives run a usable connection, making or renewing it when there is none or the last one broke.
// The caller must hold _mutex, because this replaces the connection the other methods use.
// Settings and prepared statements belong to the server session and vanish with it, so the whole
// setup below runs again after each reconnect.
bool PostgresDashboardStore::connected(std::string* error) const {
    // PQstatus tells what the client last noticed and asks the server nothing. A connection the
    // server has dropped still looks fine here until a statement fails on it, which is why run
    // tries twice.
    if (_conn != nullptr && PQstatus(_conn) == CONNECTION_OK) return true;
    // `error` may be null: run calls without it and needs only the false.
    const auto fail = [&](const std::string& what) {
        if (error) *error = pg::failure(what, _conn);
        return false;
    };
    if (!pg::connectOrReset(_conn, _url, "skydive-dashboard"))
        return fail("cannot connect to the database: ");
    // The dashboard's statements are short reads: compiling them to machine code costs more
    // than it saves.
    if (!Result(PQexec(_conn, "SET jit = off")).ok()) return fail("cannot set up the connection: ");
    // Must come before the loop: preparing a statement makes the server look up its tables, so a
    // query on a missing activity table would fail there.
    if (!PostgresFunnelRollup::addActivityTables(_conn))
        return fail("cannot add the dashboard's activity tables: ");
    // No parameter types are given, so the server infers each one from the SQL. That is why the
    // statements cast where the context leaves the type open, as in $2::bigint or $3::int;
    // dropping such a cast can make the prepare fail or pick a narrower type.
    for (int q = 0; q < kQueryCount; ++q) {
        Result r(PQprepare(_conn, nameOf(q).c_str(), kSql[q], 0, nullptr));
        if (!r.ok()) return fail("cannot prepare the dashboard's queries (is the schema current?): ");
    }
    return true;
}

// Sends one prepared statement, with the parameters in the order of $1, $2 and so on. The caller
// must hold _mutex. If no connection can be had, or it breaks on both attempts, the result is an
// empty one, so callers check the number of rows before they read a value.
Result PostgresDashboardStore::run(Query q, std::initializer_list<Param> params) const {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!connected()) break;
        Result r = pg::execPrepared(_conn, nameOf(q), params);
        // An error on a working connection comes from the statement itself and would come again,
        // so it is returned as it is. Only a broken connection goes round the loop, where
        // connected sees the bad status and sets up a new one.
        if (r.ok() || PQstatus(_conn) == CONNECTION_OK) return r;
        // The connection broke (the server restarted): once more on a new one.
    }
    return Result(nullptr);
}

// Adds up how far the three rollups have come, measured in row ids and not in rows, so gaps in the
// ids count too. The game is ignored because each folded id covers the rows of all games. Without
// a result, the default progress is returned.
FoldProgress PostgresDashboardStore::foldProgress(std::int32_t) const {
    std::lock_guard lock(_mutex);
    FoldProgress progress;
    const Result r = run(kFoldProgress, {});
    if (r.rows() != 1) return progress;
    // The pairs are the newest id and the folded id of the step, activity and session rollups.
    // Column 2, the newest request, serves twice because the last two both follow the ids of
    // requests.
    for (const auto& [newest, folded] : {std::pair{r.integer(0, 0), r.integer(0, 1)},
                                         {r.integer(0, 2), r.integer(0, 3)},
                                         {r.integer(0, 2), r.integer(0, 4)}}) {
        progress.stored += newest;
        // The queries also read the tail past the folded id, so that counts as done, but never
        // beyond the newest row. With newest 250,000 and folded 100,000 this adds 200,000, leaving
        // 50,000 ids that no rollup query looks at yet; with folded 200,000 it adds the full
        // 250,000.
        progress.counted += std::min(newest, folded + kLookTailIds);
    }
    return progress;
}

std::vector<std::int32_t> PostgresDashboardStore::games() const {
    std::lock_guard lock(_mutex);
    std::vector<std::int32_t> games;
    const Result r = run(kGames, {});
    for (int i = 0; i < r.rows(); ++i) games.push_back(r.int32(i, 0));
    return games;
}

// Each figure has its own query, so one that fails leaves its fields at their defaults while the
// rest are still filled.
Overview PostgresDashboardStore::overview(std::int32_t gameId, TimeRange range) const {
    std::lock_guard lock(_mutex);
    Overview o;
    // A player counts when the span from first_seen to last_seen touches the range: first seen on
    // day 3 and last seen on day 9 counts for days 5 to 6, with or without a report on those days.
    // New players are those of them whose first_seen is not before the start.
    if (const Result r = run(kPlayersSeen, {gameId, range.fromMs, range.toMs}); r.rows() > 0) {
        o.players = r.integer(0, 0);
        o.newPlayers = r.integer(0, 1);
    }
    if (const Result r = run(kLaunches, {gameId, range.fromMs, range.toMs}); r.rows() > 0) {
        o.launches = r.integer(0, 0);
    }
    // Both queries count only the sessions reported through "/updateSession". sessionLengthCounts
    // has no such condition, so its total can be higher than this one.
    if (const Result r =
            run(wholeDays(range) ? kSessionTotalsRollup : kSessions, {gameId, range.fromMs, range.toMs});
        r.rows() > 0) {
        o.sessions = r.integer(0, 0);
        o.playSeconds = r.integer(0, 1);
    }
    // Grouping gives no row for a day without installs, so the list can have gaps.
    o.newPlayersPerDay = rows::readAll<DayCount>(run(kNewPerDay, {gameId, range.fromMs, range.toMs}));
    return o;
}

// Without a group the steps come from the rollups, over all time. Those counts are kept per game
// and step and cannot be split by player afterwards, so an A/B group is counted from the progress
// rows, which is more work for the database.
std::vector<FunnelStep> PostgresDashboardStore::funnel(std::int32_t gameId,
                                                       std::optional<AbGroupFilter> group) const {
    std::lock_guard lock(_mutex);
    StepTally tally;
    if (!group) {
        _rollup->nudge();  // folds what this look found unfolded, off the request
        const Result r = run(kFunnel, {gameId});
        // The rollup and the tail each give their own row for a step, so the tally can get the
        // same step name several times for players and for attempts. The last column is the lowest
        // progress id seen for the row, which tells how early the step first arrived.
        for (int i = 0; i < r.rows(); ++i) {
            if (r.integer(i, 0) == 0) {
                tally.addPlayers(r.text(i, 1), r.integer(i, 2), r.integer(i, 5));
            } else {
                // Seconds are per attempt: a completed row with step_duration 30 and step_count 3
                // comes as 10 seconds with 3 attempts. Rows that are not completed carry 0
                // seconds, and a negative step_count adds no attempts.
                tally.addAttempts(r.text(i, 1), r.int32(i, 2), r.integer(i, 3), r.integer(i, 4),
                                  r.integer(i, 5));
            }
        }
        return tally.steps();
    }
    const std::int32_t test = group->testId;
    // The SQL divides by this number to find a player's group, and a zero would make the statement
    // fail. With 1, each remainder is 0 and all players are in group 1.
    const std::int32_t groups = std::max(1, group->groups);
    // Groups count from 1, so a number outside 1 to `groups` matches no player and the funnel
    // comes out empty.
    const std::int32_t which = group->group;
    const Result players = run(kStepPlayers, {gameId, test, groups, which});
    for (int i = 0; i < players.rows(); ++i) addStepPlayers(tally, players.row(i));
    const Result attempts = run(kStepAttempts, {gameId, test, groups, which});
    for (int i = 0; i < attempts.rows(); ++i) addStepAttempts(tally, attempts.row(i));
    return tally.steps();
}

// Counts from the progress rows, since the funnel's rollup counts are not split by version,
// platform or arrival time. The range applies to when a step's row arrived, not to when its player
// was first seen. Both queries must get the same parameters, or players and attempts would
// describe different sets of people.
std::vector<FunnelStep> PostgresDashboardStore::funnelOf(std::int32_t gameId,
                                                         const FunnelFilter& filter) const {
    std::lock_guard lock(_mutex);
    StepTally tally;
    const AbGroupFilter group = filter.group.value_or(AbGroupFilter{0, 0, 0});
    const std::int32_t platform = filter.platform.value_or(-1);
    // Unlike in funnel, 0 has to reach the SQL, where it means no group filter. NULLIF there turns
    // the zero divisor into null, so the remainder cannot fail the statement even if the database
    // works it out first.
    const std::int32_t groups = std::max(group.groups, 0);
    const Result players =
        run(kFilteredPlayers, {gameId, group.testId, groups, group.group, filter.range.fromMs,
                               filter.range.toMs, filter.clientVersion, platform});
    for (int i = 0; i < players.rows(); ++i) addStepPlayers(tally, players.row(i));
    const Result attempts =
        run(kFilteredAttempts, {gameId, group.testId, groups, group.group, filter.range.fromMs,
                                filter.range.toMs, filter.clientVersion, platform});
    for (int i = 0; i < attempts.rows(); ++i) addStepAttempts(tally, attempts.row(i));
    return tally.steps();
}

// The first_seen of the game's earliest player, in ms since the epoch.
std::optional<std::int64_t> PostgresDashboardStore::firstSeen(std::int32_t gameId) const {
    std::lock_guard lock(_mutex);
    const Result r = run(kFirstSeen, {gameId});
    // MIN over no players still returns one row, holding null. Without the null check, a game with
    // no players would look like one with a real date.
    if (r.rows() != 1 || r.isNull(0, 0)) return std::nullopt;
    return r.integer(0, 0);
}

// Combines distinct (day, player) pairs with the installs of each day. The pairs start 29 days
// before the range, so that its first day can look back over 30 days: for a range from day 100
// they begin at day 71, and 71 to 100 is 30 days.
std::vector<ActiveDay> PostgresDashboardStore::activePlayers(std::int32_t gameId, TimeRange range) const {
    std::lock_guard lock(_mutex);
    std::vector<ActiveDay> days = daysOf(range);
    // The entries of `days` are found by their distance from this day number: for a range from day
    // 100, a row of day 102 belongs to the third entry.
    const std::int64_t firstDay = range.fromMs / kDayMs;
    ActiveDayCounter counter;
    // Neither query returns a pair twice. The rollup one leaves out tail pairs that were folded
    // before, so a player who reports again on a day already folded is still one player of that
    // day.
    const Result active = run(wholeDays(range) ? kActiveRollup : kActive, {gameId, range.fromMs, range.toMs});
    for (int i = 0; i < active.rows(); ++i) counter.add(active.integer(i, 0), active.integer(i, 1));
    counter.countInto(days, firstDay);
    const Result fresh = run(kNewPerDay, {gameId, range.fromMs, range.toMs});
    for (int i = 0; i < fresh.rows(); ++i) {
        // The null check covers a day that has no entry in the list; days without installs have no
        // row and keep their default.
        if (ActiveDay* d = dayIn(days, firstDay, fresh.integer(i, 0))) d->newPlayers = fresh.integer(i, 1);
    }
    return days;
}

// Players seen at the same ms are ordered by id, highest first, so the choice at the limit does
// not change from one call to the next.
std::vector<PlayerSummary> PostgresDashboardStore::latestPlayers(std::int32_t gameId, int limit) const {
    std::lock_guard lock(_mutex);
    return rows::readAll<PlayerSummary>(run(kLatestPlayers, {gameId, static_cast<std::int64_t>(limit)}));
}

// The id comes first here and the game second, the other way round from the other calls. Both must
// match, so an id that belongs to another game finds nothing.
std::optional<PlayerSummary> PostgresDashboardStore::playerById(std::int32_t gameId, std::int64_t id) const {
    std::lock_guard lock(_mutex);
    auto found = rows::readAll<PlayerSummary>(run(kPlayerById, {id, gameId}));
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
}

// One page of the game's players, latest seen first, whose device id, model or OS matches the
// text; an empty text matches them all. `except` leaves out one player. When it is not set, null
// is sent, and IS DISTINCT FROM is then true for each id; a plain <> would give null and drop
// every player.
std::vector<PlayerSummary> PostgresDashboardStore::playersContaining(std::int32_t gameId,
                                                                     const std::string& text,
                                                                     std::optional<std::int64_t> except,
                                                                     std::int64_t offset, int limit) const {
    std::lock_guard lock(_mutex);
    // The text goes in twice: as typed, for the test whether it is empty, and as a LIKE pattern.
    // The query takes a backslash in the pattern as the escape character, so containsPattern and
    // the SQL have to change together.
    return rows::readAll<PlayerSummary>(
        run(kFindPlayers,
            {gameId, text, containsPattern(text), static_cast<std::int64_t>(limit), offset, except}));
}

// Steps, sessions and payments of one player in a single list by arrival time, with the row id
// deciding between equal times. The columns mean different things by kind: `amount` is a step's
// status, a session's duration or 0 for a payment, and `detail` is a step's duration, empty or the
// price. A player of another game gets an empty list.
std::vector<PlayerEvent> PostgresDashboardStore::playerEvents(std::int32_t gameId,
                                                              std::int64_t playerId) const {
    std::lock_guard lock(_mutex);
    return rows::readAll<PlayerEvent>(run(kPlayerEvents, {gameId, playerId}));
}

// Takes no lock: sessionLengths and sessionStats call it while they hold _mutex, and locking again
// on the same thread must not happen. A new caller has to lock first.
SessionLengthCounts PostgresDashboardStore::sessionLengthCounts(std::int32_t gameId, TimeRange range) const {
    SessionLengthCounts lengths;
    const Result r = run(wholeDays(range) ? kSessionLengthCountsRollup : kSessionLengthCounts,
                         {gameId, range.fromMs, range.toMs});
    // Counts are kept per exact duration, so the buckets and the statistics can both be worked out
    // from them without another query.
    for (int i = 0; i < r.rows(); ++i) lengths[r.integer(i, 0)] += r.integer(i, 1);
    return lengths;
}

std::vector<Bucket> PostgresDashboardStore::sessionLengths(std::int32_t gameId, TimeRange range) const {
    std::lock_guard lock(_mutex);
    return sessionBuckets(sessionLengthCounts(gameId, range));
}

// A player counts for day n when a report arrived n calendar days after the install day, for n of
// 1, 3, 7, 14 and 30. Installed on day 100, a report on day 107 counts in d7, and one on day 105
// counts nowhere. The raw query reads requests up to 31 days past the range, so that its last
// installs can still reach their day 30.
std::vector<RetentionRow> PostgresDashboardStore::retention(std::int32_t gameId, TimeRange range) const {
    std::lock_guard lock(_mutex);
    return rows::readAll<RetentionRow>(
        run(wholeDays(range) ? kRetentionRollup : kRetention, {gameId, range.fromMs, range.toMs}));
}

// The SQL computes a player's group as (id * 7919 + test * 104729) % groups + 1. For id 5, test 2
// and 3 groups that is 249,053 % 3 + 1 = 3. The same formula stands in the funnel and A/B queries,
// and changing it in one place would put players in different groups on different pages.
std::vector<std::int64_t> PostgresDashboardStore::abGroupSizes(std::int32_t gameId, std::int32_t testId,
                                                               std::int32_t groups) const {
    std::lock_guard lock(_mutex);
    // Starts at 0 for each group because a group without players has no row. A negative number of
    // groups gives an empty list.
    std::vector<std::int64_t> sizes(static_cast<std::size_t>(std::max(groups, 0)), 0);
    const Result r = run(kGroupSizes, {gameId, testId, std::max(groups, 1)});
    for (int i = 0; i < r.rows(); ++i) {
        const std::int64_t g = r.integer(i, 0);
        // Groups count from 1 and the vector from 0. The check also matters when `groups` is 0:
        // the query then divides by 1 and returns group 1, for which the empty vector has no
        // place.
        if (g >= 1 && g <= groups) sizes[static_cast<std::size_t>(g - 1)] = r.integer(i, 1);
    }
    return sizes;
}

// Gives the size of each group and, per group and step, how many different players completed the
// step. Sizes take the players whose first_seen to last_seen span touches the range, as overview
// does, while steps take the progress rows that arrived in it.
AbCounts PostgresDashboardStore::abTest(std::int32_t gameId, std::int32_t testId, std::int32_t groups,
                                        TimeRange range) const {
    std::lock_guard lock(_mutex);
    AbCounts counts;
    counts.players.assign(static_cast<std::size_t>(std::max(groups, 0)), 0);
    // Keeps the divisor in the SQL above zero; the list of sizes still follows `groups`, so the
    // check in the loop below is needed.
    const std::int32_t split = std::max(groups, 1);
    const Result sizes = run(kAbSizes, {gameId, testId, split, range.fromMs, range.toMs});
    for (int i = 0; i < sizes.rows(); ++i) {
        const std::int64_t g = sizes.integer(i, 0);
        if (g >= 1 && g <= groups) counts.players[static_cast<std::size_t>(g - 1)] = sizes.integer(i, 1);
    }
    const Result steps = run(kAbSteps, {gameId, testId, split, range.fromMs, range.toMs});
    // The group stays numbered from 1 here, while counts.players is indexed from 0. A step that
    // was reported but not completed still gets a row, with 0 players, because the status
    // condition limits only the count and not the rows.
    for (int i = 0; i < steps.rows(); ++i) {
        counts.steps.push_back(
            {steps.int32(i, 0), steps.text(i, 1), steps.integer(i, 2), steps.integer(i, 3)});
    }
    return counts;
}

// One row per device model and quality setting, over all time. A report without an fps value still
// counts, but AVG skips it, so an average can rest on fewer reports than the count shows.
std::vector<PerformanceRow> PostgresDashboardStore::performance(std::int32_t gameId) const {
    std::lock_guard lock(_mutex);
    return rows::readAll<PerformanceRow>(run(kPerformance, {gameId}));
}

// Prices are added here and not in SQL because they are stored as text that need not be a number,
// and one bad cast would fail the whole query. No player id is passed, so the payers in these
// totals stay 0.
std::vector<PaymentTotal> PostgresDashboardStore::paymentTotals(std::int32_t gameId) const {
    std::lock_guard lock(_mutex);
    PaymentTally tally;
    const Result r = run(kPaymentPrices, {gameId});
    for (int i = 0; i < r.rows(); ++i) tally.add(r.text(i, 0), r.text(i, 1));
    return tally.totals();
}

// As paymentTotals, but for a range and with payers. A payment without a player comes with id 0,
// which adds to the payments and the total but not to the payers: "4.99" twice from player 7 and
// "0.99" from id 0, all in one currency, give 3 payments, 1 payer and "10.97".
std::vector<PaymentTotal> PostgresDashboardStore::revenue(std::int32_t gameId, TimeRange range) const {
    std::lock_guard lock(_mutex);
    PaymentTally tally;
    const Result r = run(kRevenue, {gameId, range.fromMs, range.toMs});
    for (int i = 0; i < r.rows(); ++i) tally.add(r.text(i, 0), r.text(i, 1), r.integer(i, 2));
    return tally.totals();
}

// Works out the statistics from the counts per length, then adds the player days from a second
// query.
SessionStats PostgresDashboardStore::sessionStats(std::int32_t gameId, TimeRange range) const {
    std::lock_guard lock(_mutex);
    SessionStats stats = sessionStatsOf(sessionLengthCounts(gameId, range));
    // A player day is a distinct pair of player and UTC day: three sessions on one day count once,
    // and sessions on two days count twice. In the rollup query, tail pairs that are already
    // stored are not added again.
    if (const Result d = run(wholeDays(range) ? kSessionPlayerDaysRollup : kSessionPlayerDays,
                             {gameId, range.fromMs, range.toMs});
        d.rows() == 1) {
        stats.playerDays = d.integer(0, 0);
    }
    return stats;
}

// Newest first by request id. Fields that a payment lacks come as empty text, with "0" for
// isSubscription and for an unknown player.
std::vector<PaymentRow> PostgresDashboardStore::payments(std::int32_t gameId, int limit) const {
    std::lock_guard lock(_mutex);
    return rows::readAll<PaymentRow>(run(kPayments, {gameId, static_cast<std::int64_t>(limit)}));
}

// Takes no lock of its own, since settings does. INT64_MAX serves as a LIMIT that leaves nothing
// out.
std::vector<SettingsRecord> PostgresDashboardStore::settingsHistory(std::int32_t gameId) const {
    return settings(gameId, INT64_MAX);
}

// The newest version is the one in force. Nothing is returned when the game has no saved version,
// and also when the query fails.
std::optional<SettingsRecord> PostgresDashboardStore::currentSettings(std::int32_t gameId) const {
    auto newest = settings(gameId, 1);
    if (newest.empty()) return std::nullopt;
    return std::move(newest.front());
}

// Newest first, and locks _mutex itself, so it must not be called with the lock held. Versions are
// numbered by counting the game's rows up to each id: rows with ids 4, 9 and 12 are versions 1, 2
// and 3, whatever other games saved in between.
std::vector<SettingsRecord> PostgresDashboardStore::settings(std::int32_t gameId, std::int64_t limit) const {
    std::lock_guard lock(_mutex);
    return rows::readAll<SettingsRecord>(run(kSettings, {gameId, limit}));
}

// Adds a version and never changes an old one; restoring is saving an old body again, with
// `restoredFrom` naming its source. The number returned is the count of the game's earlier rows
// plus 1, because RETURNING does not see the row being inserted: with ids 4 and 9 stored, the new
// row is version 3.
std::optional<std::int64_t> PostgresDashboardStore::saveSettings(std::int32_t gameId, const std::string& body,
                                                                 std::int64_t at,
                                                                 std::optional<std::int64_t> restoredFrom) {
    std::lock_guard lock(_mutex);
    const Result r = run(kSaveSettings, {gameId, at, body, restoredFrom});
    // A successful insert returns exactly one row, so anything else means the version was not
    // confirmed as saved.
    if (r.rows() != 1) return std::nullopt;
    return r.integer(0, 0);
}

}  // namespace tracker::dashboard
