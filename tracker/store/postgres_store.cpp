#include "tracker/store/postgres_store.hpp"

#include "tracker/store/pg_connection.hpp"
#include "tracker/store/pg_values.hpp"
#include "tracker/store/row_readers.hpp"
#include "tracker/store/schema.hpp"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <numeric>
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
    kIsPlayer,
    kTouchPlayer,
    kSetPushToken,
    kSetAbTest,
    kSetAdvertiserId,
    kInsertRequest,
    kInsertKeyedRequest,
    kFindKey,
    kInsertProgress,
    kInsertSession,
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
    kStatementCount
};

const std::string& statementSql(Stmt s) {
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
        "SELECT 1 FROM players WHERE id = $1 AND game_id = $2",
        "UPDATE players SET last_seen = GREATEST(last_seen, $2) WHERE id = $1",
        "UPDATE players SET push_token = $2 WHERE id = $1",
        "UPDATE players SET ab_test_id = $2, ab_test_group = $3 WHERE id = $1",
        "UPDATE players SET advertiser_id = $2 WHERE id = $1",
        "INSERT INTO requests (endpoint, game_id, player_id, received_at, fields) "
        "VALUES ($1, $2, $3, $4, $5) RETURNING id",
        // The key and the request in one statement: no row back means the key was stored
        // before (or by a concurrent transaction, which ON CONFLICT waits for).
        "WITH k AS (INSERT INTO idempotency_keys (game_id, idempotency_key, request_id, answer, created_at) "
        "VALUES ($2, $6, nextval(pg_get_serial_sequence('requests', 'id')), $7, $4) "
        "ON CONFLICT DO NOTHING RETURNING request_id) "
        "INSERT INTO requests (id, endpoint, game_id, player_id, received_at, fields, idempotency_key) "
        "SELECT request_id, $1, $2, $3::bigint, $4, $5, $6 FROM k RETURNING id",
        "SELECT request_id, answer FROM idempotency_keys WHERE game_id = $1 AND idempotency_key = $2",
        "INSERT INTO progress (request_id, player_id, step_name, step_count, step_duration, status, "
        "received_at) SELECT $1, $2, n, c, d, s, $7 FROM unnest($3::text[], $4::integer[], "
        "$5::integer[], $6::integer[]) AS t (n, c, d, s)",
        "INSERT INTO sessions (request_id, player_id, duration, rewarded_watched, "
        "interstitial_watched, banner_watched, impression_data, received_at) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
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

}  // namespace

class PostgresStore::Connection {
public:
    Connection(const std::string& url, Mode mode) : _url(url), _mode(mode) {}
    ~Connection() { PQfinish(_conn); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects, or resets a broken connection, and prepares the statements.
    bool ready(std::string* error = nullptr) {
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
            Result r(PQprepare(_conn, statementName(s).c_str(), statementSql(s).c_str(), 0, nullptr));
            if (!r.ok()) {
                return fail(error, "cannot prepare a statement: ");
            }
        }
        _prepared = true;
        return true;
    }
    // Ready for use: connected and prepared.
    bool usable() {
        if (!ready()) {
            return false;
        }
        return _prepared || prepare();
    }

    Result exec(const char* sql) { return Result(PQexec(_conn, sql)); }
    Result run(Stmt s, std::initializer_list<Param> params) {
        return pg::execPrepared(_conn, statementName(s), params);
    }
    PGconn* raw() const { return _conn; }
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

PostgresStore::PostgresStore(std::string url, Mode mode) : _url(std::move(url)), _mode(mode) {}

PostgresStore::~PostgresStore() = default;

PostgresStore::Lease PostgresStore::lease() const {
    std::unique_lock lock(_mutex);
    _returned.wait(lock, [this] { return !_idle.empty(); });
    std::unique_ptr<Connection> c = std::move(_idle.back());
    _idle.pop_back();
    return Lease(*this, std::move(c));
}

std::unique_ptr<PostgresStore> PostgresStore::open(const std::string& url, Mode mode, std::string* error) {
    const auto fail = [&](std::string why) -> std::unique_ptr<PostgresStore> {
        if (error != nullptr) {
            *error = std::move(why);
        }
        return nullptr;
    };
    std::unique_ptr<PostgresStore> store(new PostgresStore(url, mode));
    auto first = std::make_unique<Connection>(url, mode);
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
        auto c = std::make_unique<Connection>(url, mode);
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
    std::vector<std::size_t> order(requests.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return requests[a]->playerId.value_or(0) < requests[b]->playerId.value_or(0);
    });
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::vector<StoreOutcome> outcomes(requests.size());
        Lease c = lease();
        if (!c->usable()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100 << attempt));
            continue;
        }
        bool failed = false;
        bool retry = false;
        // Any failed statement aborts the transaction in PostgreSQL, so it ends the group.
        const auto step = [&](const Result& r) {
            if (!r.ok() && !failed) {
                failed = true;
                retry = retryable(r, c->raw());
            }
            return r.ok();
        };
        step(c->exec("BEGIN"));
        for (std::size_t i : order) {
            if (failed) {
                break;
            }
            const AcceptedRequest& r = *requests[i];
            StoreOutcome& outcome = outcomes[i];
            if (r.playerId) {
                Result check = c->run(kIsPlayer, {*r.playerId, r.gameId});
                if (!step(check)) {
                    break;
                }
                if (check.rows() == 0) {
                    outcome.result = StoreResult::UnknownPlayer;
                    continue;
                }
                outcome.playerId = *r.playerId;
            }
            const bool needsPlayer =
                !r.progress.empty() || r.session || r.pushToken || r.abTestId || r.advertiserId;
            if (needsPlayer && !r.playerId) {
                continue;  // rows below all belong to a player; a caller bug, not input
            }
            Result in =
                r.idempotencyKey
                    ? c->run(kInsertKeyedRequest, {r.endpoint, r.gameId, r.playerId, r.receivedAt,
                                                   r.fieldsJson, *r.idempotencyKey, r.answer})
                    : c->run(kInsertRequest, {r.endpoint, r.gameId, r.playerId, r.receivedAt, r.fieldsJson});
            if (!step(in)) {
                break;
            }
            if (in.rows() == 0) {
                Result first = c->run(kFindKey, {r.gameId, *r.idempotencyKey});
                if (!step(first) || first.rows() != 1) {
                    failed = true;
                    break;
                }
                outcome.result = StoreResult::Repeated;
                outcome.requestId = first.integer(0, 0);
                outcome.answer = first.text(0, 1);
                continue;
            }
            outcome.requestId = in.integer(0, 0);
            if (!r.progress.empty()) {
                const auto number = [](auto member) {
                    return [member](const ProgressRecord& p) { return std::to_string(p.*member); };
                };
                if (!step(
                        c->run(kInsertProgress,
                               {outcome.requestId, *r.playerId,
                                arrayLiteral(r.progress, [](const ProgressRecord& p) { return p.stepName; }),
                                arrayLiteral(r.progress, number(&ProgressRecord::stepCount)),
                                arrayLiteral(r.progress, number(&ProgressRecord::stepDuration)),
                                arrayLiteral(r.progress, number(&ProgressRecord::status)), r.receivedAt}))) {
                    break;
                }
            }
            if (r.session) {
                const SessionRecord& s = *r.session;
                if (!step(c->run(kInsertSession,
                                 {outcome.requestId, *r.playerId, s.duration, s.rewardedWatched,
                                  s.interstitialWatched, s.bannerWatched, s.impressionData, r.receivedAt}))) {
                    break;
                }
            }
            if (r.pushToken && !step(c->run(kSetPushToken, {*r.playerId, *r.pushToken}))) {
                break;
            }
            if (r.abTestId && r.abTestGroup &&
                !step(c->run(kSetAbTest, {*r.playerId, *r.abTestId, *r.abTestGroup}))) {
                break;
            }
            if (r.advertiserId && !step(c->run(kSetAdvertiserId, {*r.playerId, *r.advertiserId}))) {
                break;
            }
            if (r.playerId && !step(c->run(kTouchPlayer, {*r.playerId, r.receivedAt}))) {
                break;
            }
            outcome.result = StoreResult::Stored;
        }
        if (failed) {
            c->exec("ROLLBACK");
            if (retry) {
                continue;
            }
            return std::vector<StoreOutcome>(requests.size());
        }
        // A commit whose answer was lost may have happened: never run it twice. The clients
        // are told to try again and their keys make the resend harmless.
        if (!c->exec("COMMIT").ok()) {
            return std::vector<StoreOutcome>(requests.size());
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
