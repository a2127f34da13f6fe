#include "tracker/store/postgres_store.hpp"

#include "tracker/store/pg_connection.hpp"
#include "tracker/store/pg_values.hpp"
#include "tracker/store/placement.hpp"
#include "tracker/store/row_readers.hpp"
#include "tracker/store/schema.hpp"

#include <libpq-fe.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <thread>
#include <utility>

namespace tracker {

namespace {

using pg::Param;
using pg::Result;

// Every statement the store runs, prepared on each connection under its name.
enum Stmt {
    kLockDevice,
    kFindPlayer,
    kInsertPlayer,
    kUpdatePlayer,
    kInsertRequest,
    kRecord,
    kFindKey,
    kPurgeKeys,
    kPlayers,
    kPlayer,
    kProgress,
    kProgressByStep,
    kSessions,
    kRequestCounts,
    kRequests,
    kRequestCount,
    kKeyCount,
    kLockStepNames,
    kHome,
    kStatementCount
};

// A report with all its rows in one statement, so that a group is one round trip: the
// player check, the key (its unique constraint decides a repeat; ON CONFLICT waits for a
// concurrent transaction holding it), the request, its progress and session rows and the
// player's update. Parameters are those of RecordParams below. The row back tells: whether
// the player is one of the game's, the new request's id (null when nothing was stored),
// the key's first request and answer as seen when the statement began (a repeat of a
// transaction that committed meanwhile finds neither and is looked up after the commit),
// whether the step names new to the game fit under the bound ($21), and whether the game is
// at home here ($22, see kGuardedHomeSql; always without a guard). The transaction
// holds its games' step-name lock (kLockStepNamesSql) from before this statement, so the
// names and the count it sees are all there are. A key just kept is not looked up again:
// nothing else can hold it.
constexpr const char* kRecordSql = R"sql(
known AS (SELECT 1 WHERE $3::bigint IS NULL
          OR EXISTS (SELECT FROM players WHERE id = $3::bigint AND game_id = $2::integer)),
fresh AS (SELECT DISTINCT t.name FROM unnest($8::text[]) AS t (name)
          WHERE NOT EXISTS (SELECT FROM step_names WHERE game_id = $2::integer AND step_name = t.name)),
fits AS (SELECT 1 WHERE NOT EXISTS (SELECT FROM fresh)
         OR (SELECT count(*) FROM step_names WHERE game_id = $2::integer) + (SELECT count(*) FROM fresh)
            <= $21::bigint),
new_id AS (SELECT nextval(pg_get_serial_sequence('requests', 'id')) AS id FROM known, fits, homed),
kept_key AS (INSERT INTO idempotency_keys (game_id, idempotency_key, request_id, answer, created_at)
             SELECT $2::integer, $6::text, id, $7::text, $4::bigint FROM new_id
             WHERE $6::text IS NOT NULL ON CONFLICT DO NOTHING RETURNING 1),
request AS (INSERT INTO requests (id, endpoint, game_id, player_id, received_at, fields)
            SELECT id, $1::text, $2::integer, $3::bigint, $4::bigint, $5::text FROM new_id
            WHERE $6::text IS NULL OR EXISTS (SELECT FROM kept_key) RETURNING id),
steps AS (INSERT INTO progress (request_id, player_id, step_name, step_count, step_duration, status,
                                received_at)
          SELECT request.id, $3::bigint, t.step_name, t.step_count, t.step_duration, t.status, $4::bigint
          FROM request, unnest($8::text[], $9::integer[], $10::integer[], $11::integer[])
               AS t (step_name, step_count, step_duration, status)),
named AS (INSERT INTO step_names (game_id, step_name)
          SELECT $2::integer, fresh.name FROM fresh, request),
session AS (INSERT INTO sessions (request_id, player_id, duration, rewarded_watched,
                                  interstitial_watched, banner_watched, impression_data, received_at)
            SELECT id, $3::bigint, $12::integer, $13::integer, $14::integer, $15::integer, $16::text,
                   $4::bigint FROM request WHERE $12::integer IS NOT NULL),
touched AS (UPDATE players SET last_seen = GREATEST(last_seen, $4::bigint),
                   push_token = coalesce($17::text, push_token),
                   ab_test_id = coalesce($18::integer, ab_test_id),
                   ab_test_group = coalesce($19::integer, ab_test_group),
                   advertiser_id = coalesce($20::text, advertiser_id)
            WHERE id = $3::bigint AND EXISTS (SELECT FROM request))
SELECT EXISTS (SELECT FROM known), (SELECT id FROM request), first.request_id, first.answer,
       EXISTS (SELECT FROM fits), EXISTS (SELECT FROM homed)
FROM (VALUES (1)) AS one
LEFT JOIN idempotency_keys AS first ON NOT EXISTS (SELECT FROM kept_key)
     AND first.game_id = $2::integer AND first.idempotency_key = $6::text)sql";

// The step-name lock of each game named in $1 (sorted, so two groups never wait on each
// other in a circle), held to the end of the transaction: reports that add names to one
// game take turns, and each counts what the one before it committed.
constexpr const char* kLockStepNamesSql =
    "SELECT pg_advisory_xact_lock((7140324::bigint << 32) | g) FROM unnest($1::integer[]) AS g";

// With a guard, the game's home row, active at the epoch the tracker believes, share-locked
// to the end of the transaction: a move's UPDATE of the row waits for the writes that saw it
// active, and a write after the move finds it inactive. Without, a row always.
constexpr const char* kGuardedHomeSql =
    "SELECT 1 FROM game_home WHERE game_id = $2::integer AND epoch = $22::bigint AND active FOR SHARE";
constexpr const char* kUnguardedHomeSql = "SELECT 1 WHERE $22::bigint IS NULL";

// A statement's text; "" for one this store does not prepare.
std::string statementSql(Stmt s, bool guarded) {
    if (s == kRecord) {
        return std::string("WITH homed AS (") + (guarded ? kGuardedHomeSql : kUnguardedHomeSql) + ")," +
               kRecordSql;
    }
    if (s == kHome) {
        return guarded ? "SELECT 1 FROM game_home WHERE game_id = $1 AND epoch = $2 AND active FOR SHARE"
                       : "";
    }
    static const std::string all[kStatementCount] = {
        // Two handshakes of one new device, in two processes, must not make two players.
        "SELECT pg_advisory_xact_lock($1::integer, hashtext($2::text))",
        "SELECT id FROM players WHERE game_id = $1 AND device_id = $2",
        "INSERT INTO players (game_id, device_id, first_seen, last_seen, platform, environment, "
        "user_age, lang, device_model, device_os, client_version, advertiser_id, ref_source, "
        "adjust_id) VALUES ($1, $2, $3, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13) RETURNING id",
        "UPDATE players SET last_seen = GREATEST(last_seen, $3), "
        "initialize_count = initialize_count + 1, platform = $4, environment = $5, "
        "user_age = $6, lang = $7, device_model = $8, device_os = $9, client_version = $10, "
        "advertiser_id = coalesce($11, advertiser_id), ref_source = $12, adjust_id = $13 "
        "WHERE game_id = $1 AND device_id = $2",
        "INSERT INTO requests (endpoint, game_id, player_id, received_at, fields) "
        "VALUES ($1, $2, $3, $4, $5) RETURNING id",
        "",  // kRecord, above
        "SELECT request_id, answer FROM idempotency_keys WHERE game_id = $1 AND idempotency_key = $2",
        "DELETE FROM idempotency_keys WHERE created_at < $1",
        rows::selectAll<PlayerRow>(),
        std::string("SELECT ") + rows::Reader<PlayerRow>::kColumns + " FROM players WHERE id = $1",
        rows::selectAll<ProgressRow>(),
        rows::selectAll<StepTotal>(),
        rows::selectAll<SessionRow>(),
        rows::selectAll<EndpointCount>(),
        rows::selectAll<RequestRow>(),
        "SELECT count(*) FROM requests WHERE endpoint = $1",
        "SELECT count(*) FROM idempotency_keys",
        kLockStepNamesSql,
        "",  // kHome, above
    };
    return all[s];
}

std::string statementName(Stmt s) { return "s" + std::to_string(static_cast<int>(s)); }

// An array literal for text[] / integer[]: every element quoted, quotes and backslashes escaped.
template <typename T, typename F>
std::string arrayLiteral(const std::vector<T>& items, F field) {
    std::string out = "{";
    for (const T& item : items) {
        if (out.size() > 1) {
            out += ',';
        }
        out += '"';
        for (char c : std::string(field(item))) {
            if (c == '"' || c == '\\') {
                out += '\\';
            }
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

// Failures worth running the whole transaction again for: a lost connection, a
// serialization failure or a deadlock the server broke up.
bool retryable(const Result& r, PGconn* conn) {
    const std::string state = r.state();
    return PQstatus(conn) != CONNECTION_OK || state.rfind("40", 0) == 0;
}

constexpr int kAttempts = 4;

// The parameters of kRecordSql, in order; what a request does not carry is null.
std::array<Param, 22> recordParams(const AcceptedRequest& r, std::optional<std::int64_t> epoch) {
    const auto progress = [&r](auto field) -> std::optional<std::string> {
        return r.progress.empty() ? std::nullopt : std::optional(arrayLiteral(r.progress, field));
    };
    const auto number = [](auto member) {
        return [member](const ProgressRecord& p) { return std::to_string(p.*member); };
    };
    const SessionRecord* s = r.session ? &*r.session : nullptr;
    const bool abTest = r.abTestId && r.abTestGroup;
    return {r.endpoint,
            r.gameId,
            r.playerId,
            r.receivedAt,
            r.fieldsJson,
            r.idempotencyKey,
            r.answer,
            progress([](const ProgressRecord& p) { return p.stepName; }),
            progress(number(&ProgressRecord::stepCount)),
            progress(number(&ProgressRecord::stepDuration)),
            progress(number(&ProgressRecord::status)),
            s ? std::optional(s->duration) : std::nullopt,
            s ? s->rewardedWatched : std::nullopt,
            s ? s->interstitialWatched : std::nullopt,
            s ? s->bannerWatched : std::nullopt,
            s ? s->impressionData : std::nullopt,
            r.pushToken,
            abTest ? r.abTestId : std::nullopt,
            abTest ? r.abTestGroup : std::nullopt,
            r.advertiserId,
            static_cast<std::int64_t>(kMaxStepNamesPerGame),
            epoch};
}

void repeated(StoreOutcome& outcome, std::int64_t firstRequest, std::string answer) {
    outcome.result = StoreResult::Repeated;
    outcome.requestId = firstRequest;
    outcome.answer = std::move(answer);
}

}  // namespace

class PostgresStore::Connection {
public:
    Connection(const std::string& url, Mode mode, bool guarded, std::shared_ptr<FailureNote> note)
        : _url(url), _mode(mode), _guarded(guarded), _note(std::move(note)) {}
    ~Connection() { PQfinish(_conn); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects, or resets a broken connection, and prepares the statements.
    bool ready(std::string* error = nullptr) {
        // A server that went away left its last words or an end of file on the socket: read
        // them (without waiting) so that nothing is sent on a connection already lost.
        for (int read = 0; read < 2 && _conn != nullptr && PQconsumeInput(_conn) == 1; ++read) {
            // the first read may take the server's goodbye, the second its end of file
        }
        if (_conn != nullptr && PQstatus(_conn) == CONNECTION_OK && _prepared) {
            return true;
        }
        _prepared = false;
        if (!pg::connectOrReset(_conn, _url, "skydive-tracker")) {
            return fail(error, "cannot connect to the database: ");
        }
        if (_mode == Mode::ReadOnly && !exec("SET default_transaction_read_only = on").ok()) {
            return fail(error, "cannot make the connection read-only: ");
        }
        return true;
    }
    // Prepares every statement; done after the schema exists.
    bool prepare(std::string* error = nullptr) {
        for (int i = 0; i < kStatementCount; ++i) {
            const Stmt s = static_cast<Stmt>(i);
            const std::string sql = statementSql(s, _guarded);
            if (sql.empty()) {
                continue;
            }
            Result r(PQprepare(_conn, statementName(s).c_str(), sql.c_str(), 0, nullptr));
            if (!r.ok()) {
                return fail(error, "cannot prepare a statement: ");
            }
        }
        _prepared = true;
        return true;
    }
    // Ready for use: connected and prepared.
    bool usable() {
        std::string why;
        if (ready(&why) && (_prepared || prepare(&why))) {
            return true;
        }
        std::lock_guard lock(_note->mutex);
        _note->text = why;
        return false;
    }

    Result exec(const char* sql) { return Result(PQexec(_conn, sql)); }
    Result run(Stmt s, std::initializer_list<Param> params) {
        return pg::execPrepared(_conn, statementName(s), params);
    }
    PGconn* raw() const { return _conn; }
    // Drops a connection left in no state for reuse; the next use connects afresh.
    void discard() {
        PQfinish(_conn);
        _conn = nullptr;
        _prepared = false;
    }
    std::string message() const { return _conn != nullptr ? PQerrorMessage(_conn) : "out of memory"; }

private:
    bool fail(std::string* error, const std::string& what) {
        if (error != nullptr) {
            *error = pg::failure(what, _conn);
        }
        return false;
    }

    const std::string _url;
    const Mode _mode;
    const bool _guarded;
    std::shared_ptr<FailureNote> _note;
    PGconn* _conn = nullptr;
    bool _prepared = false;
};

class PostgresStore::Lease {
public:
    Lease(const PostgresStore& store, std::unique_ptr<Connection> c) : _store(store), _c(std::move(c)) {}
    ~Lease() {
        if (_c) {
            std::lock_guard lock(_store._mutex);
            _store._idle.push_back(std::move(_c));
            _store._returned.notify_one();
        }
    }
    Lease(Lease&&) = default;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Connection& operator*() const { return *_c; }
    Connection* operator->() const { return _c.get(); }

private:
    const PostgresStore& _store;
    std::unique_ptr<Connection> _c;
};

PostgresStore::PostgresStore(std::string url, Mode mode, GameGuard guard)
    : _url(std::move(url)), _mode(mode), _guard(std::move(guard)) {}

PostgresStore::~PostgresStore() = default;

PostgresStore::Lease PostgresStore::lease() const {
    std::unique_lock lock(_mutex);
    _returned.wait(lock, [this] { return !_idle.empty(); });
    std::unique_ptr<Connection> c = std::move(_idle.back());
    _idle.pop_back();
    return Lease(*this, std::move(c));
}

void PostgresStore::noteNotAtHome(std::int32_t gameId) {
    std::lock_guard lock(_failure->mutex);
    _failure->text =
        "game " + std::to_string(gameId) + " is not at home on this database at the epoch placed";
}

std::string PostgresStore::lastFailure() const {
    std::lock_guard lock(_failure->mutex);
    return _failure->text;
}

std::unique_ptr<PostgresStore> PostgresStore::open(const std::string& url, Mode mode, std::string* error,
                                                   GameGuard guard) {
    const auto fail = [&](std::string why) -> std::unique_ptr<PostgresStore> {
        if (error != nullptr) {
            *error = std::move(why);
        }
        return nullptr;
    };
    const bool guarded = static_cast<bool>(guard);
    std::unique_ptr<PostgresStore> store(new PostgresStore(url, mode, std::move(guard)));
    auto first = std::make_unique<Connection>(url, mode, guarded, store->_failure);
    if (!first->ready(error)) {
        return nullptr;
    }
    const auto message = [&] { return first->message(); };
    // One migrating tracker at a time; the others wait on the lock, then find it done.
    if (mode == Mode::ReadWrite) {
        if (!first->exec("BEGIN").ok() || !first->exec("SELECT pg_advisory_xact_lock(7140321)").ok() ||
            !first->exec(schema::versionTable(schema::Dialect::Postgres)).ok()) {
            return fail("cannot set up the schema: " + message());
        }
    }
    Result versionRow = first->exec("SELECT max(version) FROM schema_version");
    const int version = versionRow.rows() == 1 && !versionRow.isNull(0, 0) ? versionRow.int32(0, 0) : 0;
    if (!versionRow.ok() && mode == Mode::ReadOnly) {
        return fail("the database holds no tracker schema");
    }
    if (!versionRow.ok()) {
        return fail("cannot read the schema version: " + message());
    }
    if (version > schema::kVersion) {
        return fail("the database was written by a newer tracker (schema " + std::to_string(version) + ")");
    }
    if (mode == Mode::ReadWrite) {
        bool ok = true;
        for (int step = version + 1; ok && step <= schema::kVersion; ++step) {
            for (const char* sql : schema::migration(schema::Dialect::Postgres, step)) {
                ok = ok && first->exec(sql).ok();
            }
        }
        ok = ok && (!guarded || first->exec(placement::kGameHomeTable).ok());
        const std::string setVersion = "DELETE FROM schema_version; INSERT INTO schema_version VALUES (" +
                                       std::to_string(schema::kVersion) + ")";
        if (!ok || !first->exec(setVersion.c_str()).ok() || !first->exec("COMMIT").ok()) {
            return fail("cannot set up the schema: " + message());
        }
    } else if (version != schema::kVersion) {
        return fail(version == 0 ? "the database holds no tracker schema"
                                 : "the database holds schema " + std::to_string(version) +
                                       "; serve once to migrate it");
    }
    if (!first->prepare(error)) {
        return nullptr;
    }
    store->_idle.push_back(std::move(first));
    // The others connect now, so the first burst of requests does not wait for them; one
    // that fails connects again when used.
    for (std::size_t i = 1; i < kConnections; ++i) {
        auto c = std::make_unique<Connection>(url, mode, guarded, store->_failure);
        c->usable();
        store->_idle.push_back(std::move(c));
    }
    return store;
}

StoreOutcome PostgresStore::initialize(std::int32_t gameId, const InitializeFields& f,
                                       const std::string& fieldsJson, std::int64_t receivedAt) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        Lease c = lease();
        if (!c->usable()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100 << attempt));
            continue;
        }
        StoreOutcome outcome;
        bool retry = false;
        const auto step = [&](const Result& r) {
            if (!r.ok()) {
                retry = retryable(r, c->raw());
                c->exec("ROLLBACK");
            }
            return r.ok();
        };
        if (!step(c->exec("BEGIN")) || !step(c->run(kLockDevice, {gameId, f.deviceId}))) {
            if (retry) {
                continue;
            }
            return {};
        }
        if (_guard) {
            const std::optional<std::int64_t> epoch = _guard(gameId);
            Result home = c->run(kHome, {gameId, epoch.value_or(-1)});
            if (!step(home)) {
                if (retry) {
                    continue;
                }
                return {};
            }
            if (home.rows() != 1) {
                c->exec("ROLLBACK");
                noteNotAtHome(gameId);
                return {};
            }
        }
        Result found = c->run(kFindPlayer, {gameId, f.deviceId});
        if (!step(found)) {
            if (retry) {
                continue;
            }
            return {};
        }
        const bool known = found.rows() == 1;
        Result written =
            c->run(known ? kUpdatePlayer : kInsertPlayer,
                   {gameId, f.deviceId, receivedAt, f.platform, f.environment, f.userAge, f.lang,
                    f.deviceModel, f.deviceOs, f.clientVersion, f.advertiserId, f.refSource, f.adjustId});
        if (!step(written)) {
            if (retry) {
                continue;
            }
            return {};
        }
        outcome.playerId = known ? found.integer(0, 0) : written.integer(0, 0);
        Result request =
            c->run(kInsertRequest, {"/initialize", gameId, outcome.playerId, receivedAt, fieldsJson});
        if (!step(request)) {
            if (retry) {
                continue;
            }
            return {};
        }
        outcome.requestId = request.integer(0, 0);
        // A commit whose answer was lost may have happened: never run it twice.
        if (c->exec("COMMIT").ok()) {
            outcome.result = StoreResult::Stored;
        }
        return outcome;
    }
    return {};
}

std::vector<StoreOutcome> PostgresStore::recordAll(std::span<const AcceptedRequest* const> requests) {
    // Player rows are locked in id order, so two groups never wait on each other in a circle.
    // Rows that belong to a player need one: a request without is a caller bug and fails.
    // With a guard, a game the caller does not place here fails without a statement.
    std::vector<std::optional<std::int64_t>> epochs(requests.size());
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const AcceptedRequest& r = *requests[i];
        if (_guard && !(epochs[i] = _guard(r.gameId))) {
            noteNotAtHome(r.gameId);
            continue;
        }
        if (r.playerId ||
            (r.progress.empty() && !r.session && !r.pushToken && !r.abTestId && !r.advertiserId)) {
            order.push_back(i);
        }
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return requests[a]->playerId.value_or(0) < requests[b]->playerId.value_or(0);
    });
    const bool allKeyed = std::all_of(order.begin(), order.end(),
                                      [&](std::size_t i) { return requests[i]->idempotencyKey.has_value(); });
    std::vector<std::int32_t> gamesWithSteps;  // with a name this process has not seen stored
    {
        std::lock_guard lock(_knownStepsMutex);
        for (std::size_t i : order) {
            const AcceptedRequest& r = *requests[i];
            const auto known = _knownSteps.find(r.gameId);
            for (const ProgressRecord& step : r.progress) {
                if (known == _knownSteps.end() || known->second.count(step.stepName) == 0) {
                    gamesWithSteps.push_back(r.gameId);
                    break;
                }
            }
        }
    }
    std::sort(gamesWithSteps.begin(), gamesWithSteps.end());
    gamesWithSteps.erase(std::unique(gamesWithSteps.begin(), gamesWithSteps.end()), gamesWithSteps.end());
    std::string lockedGames = "{";
    for (std::int32_t game : gamesWithSteps) {
        lockedGames += (lockedGames.size() > 1 ? "," : "") + std::to_string(game);
    }
    lockedGames += "}";
    // The statements before the first report's: BEGIN and, with steps, the games' lock.
    const std::size_t firstReport = gamesWithSteps.empty() ? 1 : 2;
    const std::string record = statementName(kRecord);
    const std::string lockStepNames = statementName(kLockStepNames);
    for (int attempt = 0; attempt < kAttempts && !order.empty(); ++attempt) {
        Lease c = lease();
        if (!c->usable()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100 << attempt));
            continue;
        }
        // BEGIN, a statement per request and COMMIT in one round trip.
        bool complete = false;
        std::vector<Result> results;
        {
            pg::Pipeline pipeline(c->raw());
            pipeline.add("BEGIN");
            if (firstReport == 2) {
                const std::array<Param, 1> games{lockedGames};
                pipeline.add(lockStepNames, games);
            }
            for (std::size_t i : order) {
                pipeline.add(record, recordParams(*requests[i], epochs[i]));
            }
            pipeline.add("COMMIT");
            results = pipeline.run(complete);
        }
        if (!complete) {
            // The connection was lost and the commit may have happened. Run it again only when
            // every request has a key: a committed one is then answered as a repeat.
            c->discard();
            if (allKeyed) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10 << attempt));
                continue;
            }
            return std::vector<StoreOutcome>(requests.size());
        }
        if (!results.back().ok()) {
            // The server refused a statement or the commit: nothing was stored.
            const auto refused = std::find_if(results.begin(), results.end(), [](const Result& r) {
                return r.status() == PGRES_FATAL_ERROR;
            });
            const bool retry = refused != results.end() && retryable(*refused, c->raw());
            const auto at = static_cast<std::size_t>(refused - results.begin());
            c->exec("ROLLBACK");
            if (retry) {
                continue;
            }
            if (at < firstReport || at >= firstReport + order.size()) {
                return std::vector<StoreOutcome>(requests.size());
            }
            // One request the database refuses fails alone; the rest run again without it.
            order.erase(order.begin() + static_cast<std::ptrdiff_t>(at - firstReport));
            --attempt;
            continue;
        }
        std::vector<StoreOutcome> outcomes(requests.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            const AcceptedRequest& r = *requests[order[k]];
            StoreOutcome& outcome = outcomes[order[k]];
            const Result& row = results[k + firstReport];
            if (row.rows() == 1 && row.text(0, 5) != "t") {
                noteNotAtHome(r.gameId);  // moved meanwhile: nothing of it was stored
                continue;
            }
            if (row.rows() != 1 || row.text(0, 0) != "t") {
                outcome.result = row.rows() == 1 ? StoreResult::UnknownPlayer : StoreResult::Failed;
                continue;
            }
            if (row.text(0, 4) != "t") {
                outcome.result = StoreResult::TooManySteps;
                continue;
            }
            outcome.playerId = r.playerId.value_or(0);
            if (!row.isNull(0, 1)) {
                outcome.result = StoreResult::Stored;
                outcome.requestId = row.integer(0, 1);
                std::lock_guard lock(_knownStepsMutex);  // its names are in step_names now
                std::unordered_set<std::string>& known = _knownSteps[r.gameId];
                for (const ProgressRecord& step : r.progress) known.insert(step.stepName);
                continue;
            }
            // A repeat: of a transaction committed before this one began, or else of one that
            // committed while this one waited on its key, visible now.
            if (!row.isNull(0, 2)) {
                repeated(outcome, row.integer(0, 2), row.text(0, 3));
            } else if (r.idempotencyKey) {
                const Result first = c->run(kFindKey, {r.gameId, *r.idempotencyKey});
                if (first.rows() == 1) {
                    repeated(outcome, first.integer(0, 0), first.text(0, 1));
                }
            }
        }
        return outcomes;
    }
    return std::vector<StoreOutcome>(requests.size());
}

std::int64_t PostgresStore::purgeKeysBefore(std::int64_t before) {
    Lease c = lease();
    if (!c->usable()) {
        return -1;
    }
    Result r = c->run(kPurgeKeys, {before});
    return r.ok() ? r.affected() : -1;
}

namespace {

// Runs one read, with one more go on a fresh connection when the first one was lost.
template <typename GetLease, typename F>
auto readWith(const GetLease& getLease, F read) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto c = getLease();
        if (c->usable()) {
            auto [ok, value] = read(*c);
            if (ok) {
                return std::move(value);
            }
        }
    }
    return decltype(read(*getLease()).second){};
}

// All rows of a statement without parameters.
template <typename T, typename GetLease>
std::vector<T> allRows(const GetLease& getLease, Stmt s) {
    return readWith(getLease, [s](PostgresStore::Connection& c) {
        const Result q = c.run(s, {});
        return std::pair(q.ok(), rows::readAll<T>(q));
    });
}

}  // namespace

std::vector<PlayerRow> PostgresStore::players() const {
    return allRows<PlayerRow>([this] { return lease(); }, kPlayers);
}

std::optional<PlayerRow> PostgresStore::player(std::int64_t id) const {
    return readWith([this] { return lease(); },
                    [id](Connection& c) {
                        Result q = c.run(kPlayer, {id});
                        return std::pair(q.ok(), q.rows() == 1
                                                     ? std::optional(rows::Reader<PlayerRow>::read(q.row(0)))
                                                     : std::nullopt);
                    });
}

std::vector<ProgressRow> PostgresStore::progressSteps() const {
    return allRows<ProgressRow>([this] { return lease(); }, kProgress);
}

std::vector<StepTotal> PostgresStore::progressByStep() const {
    return allRows<StepTotal>([this] { return lease(); }, kProgressByStep);
}

std::vector<SessionRow> PostgresStore::sessions() const {
    return allRows<SessionRow>([this] { return lease(); }, kSessions);
}

std::vector<EndpointCount> PostgresStore::requestCounts() const {
    return allRows<EndpointCount>([this] { return lease(); }, kRequestCounts);
}

std::vector<RequestRow> PostgresStore::requests() const {
    return allRows<RequestRow>([this] { return lease(); }, kRequests);
}

std::int64_t PostgresStore::requestCount(const std::string& endpoint) const {
    return readWith([this] { return lease(); },
                    [&endpoint](Connection& c) {
                        Result q = c.run(kRequestCount, {endpoint});
                        return std::pair(q.ok(), q.rows() == 1 ? q.integer(0, 0) : std::int64_t{0});
                    });
}

std::int64_t PostgresStore::keyCount() const {
    return readWith([this] { return lease(); },
                    [](Connection& c) {
                        Result q = c.run(kKeyCount, {});
                        return std::pair(q.ok(), q.rows() == 1 ? q.integer(0, 0) : std::int64_t{0});
                    });
}

}  // namespace tracker
