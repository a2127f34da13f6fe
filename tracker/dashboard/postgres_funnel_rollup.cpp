#include "tracker/dashboard/postgres_funnel_rollup.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "tracker/store/pg_connection.hpp"

namespace tracker::dashboard {

namespace {

using pg::Result;

// A round when nothing was left to fold, and the wait after the database failed.
constexpr auto kRound = std::chrono::seconds(1);
constexpr auto kRetry = std::chrono::seconds(5);

// The transactions running now, other than this one: each holds the lock on its own
// virtual transaction id from its start; a prepared transaction keeps only the lock on
// its transaction id. Locks of other databases only make the fold wait a little longer.
#define SKYDIVE_HOLDER "l.locktype || ' ' || COALESCE(l.virtualxid, l.transactionid::text)"
#define SKYDIVE_RUNNING                                                                             \
    "l.granted AND l.mode = 'ExclusiveLock' AND l.locktype IN ('virtualxid', 'transactionid') AND " \
    "l.pid IS DISTINCT FROM pg_backend_pid()"

enum Statement : int {
    kIdle,
    kHorizon,
    kHoldersGone,
    kNewest,
    kFoldPairs,
    kFoldAttempts,
    kSaveHorizon,
    kFoldActivity,
    kSaveActivity,
    kSessionsFolded,
    kFoldSessionLengths,
    kFoldSessionDays,
    kSaveSessions,
    kCount
};

const char* const kSql[] = {
    // Without locking the horizon: true when every row is folded and nothing waits.
    "SELECT h.folded_id = h.settled_id AND h.settled_id = h.pending_id AND h.pending_id = "
    "(SELECT COALESCE(MAX(id), 0) FROM progress) AND a.folded_id = (SELECT COALESCE(MAX(id), 0) FROM "
    "requests) AND s.folded_id = a.folded_id, "
    "h.folded_id, a.folded_id, s.folded_id FROM dashboard_rollup_horizon h, dashboard_activity_horizon a, "
    "dashboard_session_horizon s",
    "SELECT h.folded_id, h.settled_id, h.pending_id, a.folded_id, a.settled_id, a.pending_id "
    "FROM dashboard_rollup_horizon h, dashboard_activity_horizon a FOR UPDATE",
    // Its own statement, so the fold's statements after it see whatever those committed.
    "SELECT NOT EXISTS (SELECT 1 FROM pg_locks l, dashboard_rollup_horizon h WHERE " SKYDIVE_RUNNING
    " AND " SKYDIVE_HOLDER " = ANY (h.pending_holders))",
    // The locks are read after this statement's snapshot was taken: a transaction that
    // drew a smaller id and is not in that snapshot is either listed or has ended.
    "SELECT newest, holders, cardinality(holders), requests FROM (SELECT (SELECT COALESCE(MAX(id), 0) FROM "
    "progress) AS newest, (SELECT COALESCE(MAX(id), 0) FROM requests) AS requests, ARRAY(SELECT "
    "DISTINCT " SKYDIVE_HOLDER " FROM pg_locks l WHERE " SKYDIVE_RUNNING ") AS holders) now",
    // $1 < id <= $2: the pairs first seen, players per step; then attempts per outcome and
    // seconds (a completed attempt's; replays count without a duration).
    "WITH pairs AS (SELECT p.game_id, g.step_name, g.player_id, MIN(g.id) AS first_id FROM progress g "
    "JOIN players p ON p.id = g.player_id WHERE g.id > $1 AND g.id <= $2 GROUP BY 1, 2, 3), "
    "added AS (INSERT INTO dashboard_step_players SELECT game_id, step_name, player_id FROM pairs "
    "ORDER BY 1, 2, 3 ON CONFLICT DO NOTHING RETURNING game_id, step_name), "
    "counts AS (SELECT game_id, step_name, COUNT(*) AS n FROM added GROUP BY 1, 2) "
    "INSERT INTO dashboard_step_counts SELECT s.game_id, s.step_name, COALESCE(c.n, 0), s.first_id "
    "FROM (SELECT game_id, step_name, MIN(first_id) AS first_id FROM pairs GROUP BY 1, 2) s "
    "LEFT JOIN counts c USING (game_id, step_name) "
    "ON CONFLICT (game_id, step_name) DO UPDATE SET players = dashboard_step_counts.players + "
    "excluded.players, first_id = LEAST(dashboard_step_counts.first_id, excluded.first_id)",
    "INSERT INTO dashboard_step_attempts SELECT p.game_id, g.step_name, (g.status = 1)::int, "
    "CASE WHEN g.status = 1 AND g.step_count > 0 THEN g.step_duration / g.step_count ELSE 0 END, "
    "SUM(GREATEST(g.step_count, 0)), MIN(g.id) FROM progress g JOIN players p ON p.id = g.player_id "
    "WHERE g.id > $1 AND g.id <= $2 GROUP BY 1, 2, 3, 4 "
    "ON CONFLICT (game_id, step_name, completed, seconds) DO UPDATE SET attempts = "
    "dashboard_step_attempts.attempts + excluded.attempts, "
    "first_id = LEAST(dashboard_step_attempts.first_id, excluded.first_id)",
    "UPDATE dashboard_rollup_horizon SET folded_id = $1, settled_id = $2, pending_id = $3, "
    "pending_holders = COALESCE($4::text[], pending_holders)",
    // $1 < id <= $2: the (game, day, player) triples with a report, and the retention counts
    // of those new to the rollup.
    "WITH added AS (INSERT INTO dashboard_active_days SELECT DISTINCT r.game_id, r.received_at / 86400000, "
    "r.player_id, p.first_seen / 86400000 FROM requests r JOIN players p ON p.id = r.player_id "
    "WHERE r.id > $1 AND r.id <= $2 ORDER BY 1, 2, 3 ON CONFLICT DO NOTHING RETURNING game_id, day, "
    "install_day) "
    "INSERT INTO dashboard_retention_counts SELECT game_id, install_day, day - install_day, COUNT(*) FROM "
    "added "
    "WHERE day - install_day IN (1, 3, 7, 14, 30) GROUP BY 1, 2, 3 ORDER BY 1, 2, 3 "
    "ON CONFLICT (game_id, install_day, n) DO UPDATE SET players = dashboard_retention_counts.players + "
    "excluded.players",
    "UPDATE dashboard_activity_horizon SET folded_id = $1, settled_id = $2, pending_id = $3",
    "SELECT folded_id FROM dashboard_session_horizon",
    // $1 < request id <= $2: sessions per game, report day, exact length and endpoint; then
    // the (game, day, player) triples.
    "INSERT INTO dashboard_session_lengths SELECT r.game_id, r.received_at / 86400000, s.duration, "
    "r.endpoint = '/updateSession', COUNT(*) FROM sessions s JOIN requests r ON r.id = s.request_id "
    "WHERE s.request_id > $1 AND s.request_id <= $2 GROUP BY 1, 2, 3, 4 ORDER BY 1, 2, 3, 4 "
    "ON CONFLICT (game_id, day, duration, via_update) DO UPDATE SET reports = "
    "dashboard_session_lengths.reports + excluded.reports",
    "INSERT INTO dashboard_session_days SELECT DISTINCT r.game_id, r.received_at / 86400000, s.player_id "
    "FROM sessions s JOIN requests r ON r.id = s.request_id WHERE s.request_id > $1 AND s.request_id <= $2 "
    "ORDER BY 1, 2, 3 ON CONFLICT DO NOTHING",
    "UPDATE dashboard_session_horizon SET folded_id = $1",
};
static_assert(std::size(kSql) == kCount);

#undef SKYDIVE_HOLDER
#undef SKYDIVE_RUNNING

std::string nameOf(int s) { return "r" + std::to_string(s); }

}  // namespace

PostgresFunnelRollup::PostgresFunnelRollup(std::string url) : _url(std::move(url)) {
    _thread = std::thread([this] { run(); });
}

PostgresFunnelRollup::~PostgresFunnelRollup() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    _thread.join();
    PQfinish(_conn);
}

bool PostgresFunnelRollup::addActivityTables(pg_conn* conn) {
    return Result(PQexec(conn, kActivityTables)).ok() || Result(PQexec(conn, kActivityTables)).ok();
}

void PostgresFunnelRollup::nudge() {
    {
        std::lock_guard lock(_mutex);
        _nudged = true;
    }
    _wake.notify_all();
}

void PostgresFunnelRollup::run() {
    std::unique_lock lock(_mutex);
    while (!_stopping) {
        lock.unlock();
        const Pass pass = foldOnce();
        lock.lock();
        if (pass.ok && pass.more) continue;
        _wake.wait_for(lock, pass.ok ? kRound : kRetry, [this] { return _stopping || _nudged; });
        _nudged = false;
    }
}

bool PostgresFunnelRollup::connected() {
    if (_conn != nullptr && PQstatus(_conn) == CONNECTION_OK) return true;
    if (!pg::connectOrReset(_conn, _url, "skydive-dashboard-rollup")) return false;
    if (!addActivityTables(_conn)) {
        PQfinish(std::exchange(_conn, nullptr));
        return false;
    }
    for (int s = 0; s < kCount; ++s) {
        if (!Result(PQprepare(_conn, nameOf(s).c_str(), kSql[s], 0, nullptr)).ok()) {
            PQfinish(std::exchange(_conn, nullptr));  // prepared again with the next connection
            return false;
        }
    }
    return true;
}

PostgresFunnelRollup::Pass PostgresFunnelRollup::foldOnce() {
    std::lock_guard lock(_connMutex);
    if (!connected()) return {};
    if (const Result idle = pg::execPrepared(_conn, nameOf(kIdle), {});
        idle.rows() == 1 && idle.text(0, 0) == "t") {
        return {true, false, idle.integer(0, 1), idle.integer(0, 2), idle.integer(0, 3)};
    }
    // Read committed whatever the database's default: each fold statement must see what
    // committed before the check of the holders that precedes it.
    if (!Result(PQexec(_conn, "BEGIN ISOLATION LEVEL READ COMMITTED")).ok()) return {};
    const auto fail = [this] {
        Result(PQexec(_conn, "ROLLBACK"));
        return Pass{};
    };
    const Result horizon = pg::execPrepared(_conn, nameOf(kHorizon), {});
    if (horizon.rows() != 1) return fail();
    std::int64_t folded = horizon.integer(0, 0);
    std::int64_t settled = horizon.integer(0, 1);
    std::int64_t pending = horizon.integer(0, 2);
    // Request ids are noted with the progress ids and settle with the same holders.
    std::int64_t activityFolded = horizon.integer(0, 3);
    std::int64_t activitySettled = horizon.integer(0, 4);
    std::int64_t activityPending = horizon.integer(0, 5);
    std::optional<std::string> holders;  // nullopt keeps the stored list
    const auto waiting = [&] { return pending > settled || activityPending > activitySettled; };

    if (waiting()) {
        const Result gone = pg::execPrepared(_conn, nameOf(kHoldersGone), {});
        if (gone.rows() != 1) return fail();
        if (gone.text(0, 0) == "t") {
            settled = pending;
            activitySettled = activityPending;
        }
    }
    if (!waiting()) {
        const Result now = pg::execPrepared(_conn, nameOf(kNewest), {});
        if (now.rows() != 1) return fail();
        const std::int64_t newest = now.integer(0, 0);
        const std::int64_t newestRequest = now.integer(0, 3);
        if (newest > settled || newestRequest > activitySettled) {
            pending = std::max(newest, settled);
            activityPending = std::max(newestRequest, activitySettled);
            holders = now.text(0, 1);
            if (now.integer(0, 2) == 0) {  // nobody could still commit below them
                settled = pending;
                activitySettled = activityPending;
            }
        }
    }
    const std::int64_t upTo = std::min(settled, folded + kBatch);
    if (upTo > folded) {
        if (!pg::execPrepared(_conn, nameOf(kFoldPairs), {folded, upTo}).ok() ||
            !pg::execPrepared(_conn, nameOf(kFoldAttempts), {folded, upTo}).ok()) {
            return fail();
        }
        folded = upTo;
    }
    if (const std::int64_t to = std::min(activitySettled, activityFolded + kActivityBatch);
        to > activityFolded) {
        if (!pg::execPrepared(_conn, nameOf(kFoldActivity), {activityFolded, to}).ok()) return fail();
        activityFolded = to;
    }
    // Sessions commit with their request: settled request ids settle theirs.
    const Result sessionsAt = pg::execPrepared(_conn, nameOf(kSessionsFolded), {});
    if (sessionsAt.rows() != 1) return fail();
    std::int64_t sessionsFolded = sessionsAt.integer(0, 0);
    if (const std::int64_t to = std::min(activitySettled, sessionsFolded + kActivityBatch);
        to > sessionsFolded) {
        if (!pg::execPrepared(_conn, nameOf(kFoldSessionLengths), {sessionsFolded, to}).ok() ||
            !pg::execPrepared(_conn, nameOf(kFoldSessionDays), {sessionsFolded, to}).ok() ||
            !pg::execPrepared(_conn, nameOf(kSaveSessions), {to}).ok()) {
            return fail();
        }
        sessionsFolded = to;
    }
    if (!pg::execPrepared(_conn, nameOf(kSaveHorizon), {folded, settled, pending, holders}).ok() ||
        !pg::execPrepared(_conn, nameOf(kSaveActivity), {activityFolded, activitySettled, activityPending})
             .ok() ||
        !Result(PQexec(_conn, "COMMIT")).ok()) {
        return fail();
    }
    return {true, folded < settled || activityFolded < activitySettled || sessionsFolded < activitySettled,
            folded, activityFolded, sessionsFolded};
}

bool PostgresFunnelRollup::catchUp(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::int64_t target = 0;
    std::int64_t activityTarget = 0;
    {
        std::lock_guard lock(_connMutex);
        if (!connected()) return false;
        const Result newest(PQexec(_conn,
                                   "SELECT (SELECT COALESCE(MAX(id), 0) FROM progress), (SELECT "
                                   "COALESCE(MAX(id), 0) FROM requests)"));
        if (newest.rows() != 1) return false;
        target = newest.integer(0, 0);
        activityTarget = newest.integer(0, 1);
    }
    for (;;) {
        const Pass pass = foldOnce();
        if (!pass.ok) return false;
        if (pass.folded >= target && pass.activityFolded >= activityTarget &&
            pass.sessionsFolded >= activityTarget)
            return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Still waiting for a transaction that could commit a smaller id.
        if (!pass.more) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace tracker::dashboard
