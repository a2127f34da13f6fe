/*
 * Keeps the tracker's data in one SQLite file through a single connection whose statements are
 * prepared once, when it is opened. Opening creates or checks the file, brings the schema up to
 * date, and only then prepares the statements, which need the finished tables. The reads and
 * writes below hold _mutex, because they share both the connection and the prepared statements.
 * Writes of reports and handshakes run inside a Transaction that rolls back on every early return;
 * a group of reports shares one transaction, with a savepoint around each report so that one can
 * fail alone.
 */
#include "tracker/store/sqlite_store.hpp"

#include "tracker/store/private_files.hpp"
#include "tracker/store/row_readers.hpp"
#include "tracker/store/schema.hpp"
#include "tracker/store/sqlite_row.hpp"
#include "tracker/store/wal_checkpointer.hpp"

#include <sqlite3.h>

#include <system_error>

namespace tracker {

namespace {

// One prepared statement; `Use` binds and steps it and always resets it afterwards.
class Statement {
public:
    Statement() = default;
    // Finalizing a null pointer does nothing, so a Statement that was never prepared, or failed to
    // prepare, can still be destroyed.
    ~Statement() { sqlite3_finalize(_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool prepare(sqlite3* db, const std::string& sql) {
        // The length counts the terminating zero, and the persistent flag tells SQLite that the
        // statement will be kept for long.
        return sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()) + 1,
                                  SQLITE_PREPARE_PERSISTENT, &_stmt, nullptr) == SQLITE_OK;
    }
    sqlite3_stmt* get() const { return _stmt; }

private:
    sqlite3_stmt* _stmt = nullptr;
};

// Borrows its Statement, which must outlive it. Two live Uses of one Statement would share a
// cursor and bindings, so callers keep each Use in a narrow scope.
class Use : public sqlite::Row {
public:
    explicit Use(const Statement& statement) : Row(statement.get()) {}
    // A stepped statement refuses new bindings until it is reset, and a reset alone keeps the old
    // values. Clearing them makes a parameter that the next user leaves unbound read as NULL, and
    // not as the value of an earlier request.
    ~Use() {
        sqlite3_reset(_stmt);
        sqlite3_clear_bindings(_stmt);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    Use& bind(int index, std::int64_t value) {
        // The first failed bind sticks in _ok: later binds are skipped and step() answers
        // SQLITE_MISUSE without running the statement, so a chain of binds needs just one check at
        // its end.
        _ok = _ok && sqlite3_bind_int64(_stmt, index, value) == SQLITE_OK;
        return *this;
    }
    Use& bind(int index, const std::string& value) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary string may be gone before
        // the statement is stepped, as with the endpoint bound in initialize().
        _ok = _ok && sqlite3_bind_text(_stmt, index, value.data(), static_cast<int>(value.size()),
                                       SQLITE_TRANSIENT) == SQLITE_OK;
        return *this;
    }
    template <typename T>
    Use& bind(int index, const std::optional<T>& value) {
        // An empty optional becomes SQL NULL. For updatePlayer this matters: coalesce(?11,
        // advertiser_id) then keeps the advertiser id already stored.
        if (value) {
            return bind(index, *value);
        }
        _ok = _ok && sqlite3_bind_null(_stmt, index) == SQLITE_OK;
        return *this;
    }
    Use& bind(int index, std::int32_t value) { return bind(index, std::int64_t{value}); }

    // SQLITE_ROW, SQLITE_DONE, or an error code (also for a failed bind).
    int step() { return _ok ? sqlite3_step(_stmt) : SQLITE_MISUSE; }
    // For statements that return no rows; a row counts as failure here just as an error does.
    bool run() { return step() == SQLITE_DONE; }
    bool next() { return step() == SQLITE_ROW; }

private:
    bool _ok = true;
};

// Every row of a query without parameters, read under the connection's lock.
template <typename T>
std::vector<T> allRows(std::mutex& mutex, const Statement& statement) {
    // Taken before q is made, so it is released after q's destructor has reset the shared
    // statement.
    std::lock_guard lock(mutex);
    Use q(statement);
    return rows::stepAll<T>(q);
}

}  // namespace

// The connection's prepared statements, filled by prepare(). They are grouped so that the
// destructor can finalize them all before closing the connection.
struct SqliteStore::Statements {
    Statement begin, commit, rollback, savepoint, rollbackToSavepoint, releaseSavepoint;
    Statement findPlayer, insertPlayer, updatePlayer, isPlayer, touchPlayer, setPushToken, setAbTest,
        setAdvertiserId;
    Statement insertRequest, insertProgress, insertStepName, stepNameCount, insertSession, insertKey, findKey,
        purgeKeys, keyCount;
    Statement players, player, progress, progressByStep, sessions, requestCounts, requests, requestCount;
};

// Takes ownership of the open connection. The statements are still empty here, so the store is
// usable only once prepare() has succeeded.
SqliteStore::SqliteStore(sqlite3* db) : _db(db), _statements(std::make_unique<Statements>()) {}

// Also runs for a store that open() gives up on, when there may be no checkpointer and some
// statements are unprepared.
SqliteStore::~SqliteStore() {
    _checkpointer.reset();  // before the last close, which checkpoints what is left
    _statements.reset();    // statements go before the connection
    sqlite3_close(_db);
}

std::unique_ptr<SqliteStore> SqliteStore::open(const std::filesystem::path& dataDir, Mode mode,
                                               std::string* error) {
    const auto fail = [&](std::string why) -> std::unique_ptr<SqliteStore> {
        if (error != nullptr) {
            *error = std::move(why);
        }
        return nullptr;
    };
    std::error_code ec;
    const std::filesystem::path file = dataDir / kFileName;
    // Only a writer may create anything; a reader of a missing file gets an error and leaves no
    // empty database behind.
    if (mode == Mode::ReadWrite) {
        makePrivateDirectory(dataDir, ec);
        if (ec) {
            return fail("cannot create data directory " + dataDir.string() + ": " + ec.message());
        }
        // Made before SQLite opens it, since a file that SQLite created itself would get SQLite's
        // default mode instead of 0600.
        makePrivateFile(file, ec);
        if (ec) {
            return fail("cannot create " + file.string() + ": " + ec.message());
        }
    } else if (!std::filesystem::exists(file, ec)) {
        return fail("no tracker database at " + file.string());
    }
    // NOMUTEX leaves out SQLite's own lock on the connection, which is why the methods below must
    // hold _mutex for as long as they use a statement.
    const int flags =
        SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE |
        (mode == Mode::ReadWrite ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // A failed open usually still hands back a handle, which carries the message and has to be
        // closed; it is null when SQLite could not allocate it.
        std::string why = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return fail("cannot open " + file.string() + ": " + why);
    }
    // From here the store owns db, so every later return closes it through the destructor. The
    // error text is built before that happens.
    std::unique_ptr<SqliteStore> store(new SqliteStore(db));
    // Another connection's lock is waited for up to 5 seconds before a statement fails as busy.
    sqlite3_busy_timeout(db, 5000);

    const auto exec = [&](const char* sql) {
        return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    // Reads the first column of the first row. A query without rows succeeds too and leaves `out`
    // as it was, so callers set a starting value.
    const auto readInt = [&](const char* sql, int& out) {
        Statement s;
        if (!s.prepare(db, sql)) {
            return false;
        }
        // Declared after s, so the statement is reset before it is finalized.
        Use use(s);
        const int rc = use.step();
        if (rc == SQLITE_ROW) {
            out = use.int32(0);
        }
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    };
    // The version table, else the user_version of files from before it existed.
    const auto readVersion = [&](int& version) {
        version = 0;
        int hasTable = 0;
        if (!readInt("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'schema_version'",
                     hasTable)) {
            return false;
        }
        // The table wins when both exist, so user_version no longer counts once a file has been
        // migrated. A new file has no table and a user_version of 0, which makes every migration
        // step run.
        return hasTable != 0 ? readInt("SELECT max(version) FROM schema_version", version)
                             : readInt("PRAGMA user_version", version);
    };
    if (mode == Mode::ReadWrite) {
        // FULL: an answered request survives a power cut, not only a crash.
        if (!exec("PRAGMA journal_mode = WAL") || !exec("PRAGMA synchronous = FULL") ||
            !exec("PRAGMA foreign_keys = ON") || !exec("BEGIN IMMEDIATE")) {
            return fail(std::string("cannot open ") + file.string() + ": " + sqlite3_errmsg(db));
        }
        int version = 0;
        if (!readVersion(version)) {
            exec("ROLLBACK");
            return fail(std::string("cannot read the schema version: ") + sqlite3_errmsg(db));
        }
        // There are no steps downwards, so a file with a higher schema number is left untouched.
        if (version > schema::kVersion) {
            exec("ROLLBACK");
            return fail(file.string() + " was written by a newer tracker (schema " + std::to_string(version) +
                        ")");
        }
        bool ok = exec(schema::versionTable(schema::Dialect::Sqlite));
        // A file at version 4 runs steps 5 and 6, a new one at 0 runs all six, and one already at
        // 6 runs none. After a failed statement `ok` skips the rest, and the rollback below undoes
        // the earlier steps as well.
        for (int step = version + 1; ok && step <= schema::kVersion; ++step) {
            for (const char* sql : schema::migration(schema::Dialect::Sqlite, step)) {
                ok = ok && exec(sql);
            }
        }
        // Replaces whatever is there with one row, which also gives files numbered by user_version
        // their entry in the table. It shares the transaction with the steps, so number and schema
        // change together.
        const std::string setVersion = "DELETE FROM schema_version; INSERT INTO schema_version VALUES (" +
                                       std::to_string(schema::kVersion) + ")";
        if (!ok || !exec(setVersion.c_str()) || !exec("COMMIT")) {
            // Copied first, because the ROLLBACK would replace the connection's last error.
            std::string why = sqlite3_errmsg(db);
            exec("ROLLBACK");
            return fail("cannot set up the schema: " + why);
        }
    } else {
        // A reader cannot migrate, so it accepts exactly the current version; 0 is told apart
        // because it means that no schema was ever set up.
        int version = 0;
        if (!readVersion(version)) {
            return fail(std::string("cannot read the schema version: ") + sqlite3_errmsg(db));
        }
        if (version == 0) {
            return fail(file.string() + " holds no tracker schema");
        }
        if (version != schema::kVersion) {
            return fail(file.string() + " holds schema " + std::to_string(version) + ", this tracker reads " +
                        std::to_string(schema::kVersion) + "; serve once to migrate it");
        }
    }
    // Has to follow the migration: SQLite resolves table and column names while preparing, so
    // step_names, for example, must already exist.
    if (!store->prepare(error)) {
        return nullptr;
    }
    if (mode == Mode::ReadWrite) {
        // A group's pages stay in memory instead of being read back (64 MiB).
        exec("PRAGMA cache_size = -65536");
        // Each report of a group runs in a savepoint, and the first change it makes to a page
        // saves the page's earlier content for ROLLBACK TO: past 64 KiB a group's savepoints
        // went to a temporary file, two writes a page, more than the WAL took. In memory they
        // are only copies. They serve only to undo a failed report inside its open
        // transaction, never a recovery: the WAL and its synced commits are unchanged.
        exec("PRAGMA temp_store = MEMORY");
        // Started last, when nothing in open() can fail any more, and only for a writer.
        store->_checkpointer = std::make_unique<WalCheckpointer>(db, file);
    }
    return store;
}

bool SqliteStore::prepare(std::string* error) {
    Statements& s = *_statements;
    // insertPlayer and updatePlayer number their parameters alike, so initialize() binds the same
    // values to whichever it picks; a change to one numbering must be made in the other.
    // insertPlayer uses ?3 twice, which starts first_seen and last_seen at the same time.
    const std::pair<Statement*, std::string> all[] = {
        {&s.begin, "BEGIN IMMEDIATE"},
        {&s.commit, "COMMIT"},
        {&s.rollback, "ROLLBACK"},
        {&s.savepoint, "SAVEPOINT one_request"},
        {&s.rollbackToSavepoint, "ROLLBACK TO one_request"},
        {&s.releaseSavepoint, "RELEASE one_request"},
        {&s.findPlayer, "SELECT id FROM players WHERE game_id = ?1 AND device_id = ?2"},
        {&s.insertPlayer,
         "INSERT INTO players (game_id, device_id, first_seen, last_seen, platform, environment, "
         "user_age, lang, device_model, device_os, client_version, advertiser_id, ref_source, "
         "adjust_id) VALUES (?1, ?2, ?3, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)"},
        {&s.updatePlayer,
         "UPDATE players SET last_seen = max(last_seen, ?3), "
         "initialize_count = initialize_count + 1, platform = ?4, environment = ?5, "
         "user_age = ?6, lang = ?7, device_model = ?8, device_os = ?9, client_version = ?10, "
         "advertiser_id = coalesce(?11, advertiser_id), ref_source = ?12, adjust_id = ?13 "
         "WHERE game_id = ?1 AND device_id = ?2"},
        {&s.isPlayer, "SELECT 1 FROM players WHERE id = ?1 AND game_id = ?2"},
        {&s.touchPlayer, "UPDATE players SET last_seen = max(last_seen, ?2) WHERE id = ?1"},
        {&s.setPushToken, "UPDATE players SET push_token = ?2 WHERE id = ?1"},
        {&s.setAbTest, "UPDATE players SET ab_test_id = ?2, ab_test_group = ?3 WHERE id = ?1"},
        {&s.setAdvertiserId, "UPDATE players SET advertiser_id = ?2 WHERE id = ?1"},
        {&s.insertRequest,
         "INSERT INTO requests (endpoint, game_id, player_id, received_at, fields) "
         "VALUES (?1, ?2, ?3, ?4, ?5)"},
        // The key goes in last: a conflict means a repeat, and its rows are rolled back.
        {&s.insertKey,
         "INSERT INTO idempotency_keys (game_id, idempotency_key, request_id, answer, created_at) "
         "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT DO NOTHING"},
        {&s.findKey,
         "SELECT request_id, answer FROM idempotency_keys WHERE game_id = ?1 AND idempotency_key = ?2"},
        {&s.purgeKeys, "DELETE FROM idempotency_keys WHERE created_at < ?1"},
        {&s.keyCount, "SELECT count(*) FROM idempotency_keys"},
        {&s.insertProgress,
         "INSERT INTO progress (request_id, player_id, step_name, step_count, step_duration, "
         "status, received_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"},
        {&s.insertStepName, "INSERT OR IGNORE INTO step_names (game_id, step_name) VALUES (?1, ?2)"},
        {&s.stepNameCount, "SELECT count(*) FROM step_names WHERE game_id = ?1"},
        {&s.insertSession,
         "INSERT INTO sessions (request_id, player_id, duration, rewarded_watched, "
         "interstitial_watched, banner_watched, impression_data, received_at) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"},
        {&s.players, rows::selectAll<PlayerRow>()},
        {&s.player,
         std::string("SELECT ") + rows::Reader<PlayerRow>::kColumns + " FROM players WHERE id = ?1"},
        {&s.progress, rows::selectAll<ProgressRow>()},
        {&s.progressByStep, rows::selectAll<StepTotal>()},
        {&s.sessions, rows::selectAll<SessionRow>()},
        {&s.requestCounts, rows::selectAll<EndpointCount>()},
        {&s.requests, rows::selectAll<RequestRow>()},
        {&s.requestCount, "SELECT count(*) FROM requests WHERE endpoint = ?1"},
    };
    // The SQL strings die with this array; SQLite keeps its own copy of each text. The first
    // failure ends the loop, and open() then drops the whole store.
    for (const auto& [statement, sql] : all) {
        if (!statement->prepare(_db, sql)) {
            if (error != nullptr) {
                *error = std::string("cannot prepare a statement: ") + sqlite3_errmsg(_db);
            }
            return false;
        }
    }
    return true;
}

namespace {

// Rolls back unless committed; keeps every write path to one exit rule.
class Transaction {
public:
    // BEGIN runs while the object is built. If it fails, open() is false and the destructor has
    // nothing to roll back, so callers must test open() before writing.
    Transaction(const Statement& begin, const Statement& commit, const Statement& rollback)
        : _commit(commit), _rollback(rollback), _open(Use(begin).run()) {}
    ~Transaction() {
        if (_open) {
            Use(_rollback).run();
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool open() const { return _open; }
    // After a failed COMMIT _open stays true, so the destructor still rolls back and the
    // connection is free for the next BEGIN.
    bool commit() {
        if (_open && Use(_commit).run()) {
            _open = false;
            return true;
        }
        return false;
    }

private:
    const Statement& _commit;
    const Statement& _rollback;
    bool _open;
};

}  // namespace

// Finds or creates the player, logs the request and commits both together. An early return may
// carry a playerId or requestId whose row was rolled back, so callers must go by `result` before
// using the ids.
StoreOutcome SqliteStore::initialize(std::int32_t gameId, const InitializeFields& f,
                                     const std::string& fieldsJson, std::int64_t receivedAt) {
    // Declared before tx, so a rollback on the way out still happens under the lock.
    std::lock_guard lock(_mutex);
    Statements& s = *_statements;
    StoreOutcome outcome;
    Transaction tx(s.begin, s.commit, s.rollback);
    if (!tx.open()) {
        return outcome;
    }
    // Looked up first rather than upserted: an upsert would use up an id on every conflict,
    // and player ids are to run 1, 2, 3 in order of first sight.
    {
        Use find(s.findPlayer);
        const int rc = find.bind(1, gameId).bind(2, f.deviceId).step();
        if (rc == SQLITE_ROW) {
            outcome.playerId = find.integer(0);
        } else if (rc != SQLITE_DONE) {
            return outcome;
        }
    }
    {
        // Zero stands for "not found", as the table's generated ids start at 1. A device first
        // seen at 1000 gets both times set to 1000; seen again at 1500, it has last_seen 1500 and
        // initialize_count 2; a late handshake stamped 1200 raises the count to 3 but leaves
        // last_seen at 1500.
        Use write(outcome.playerId != 0 ? s.updatePlayer : s.insertPlayer);
        write.bind(1, gameId).bind(2, f.deviceId).bind(3, receivedAt).bind(4, f.platform);
        write.bind(5, f.environment).bind(6, f.userAge).bind(7, f.lang).bind(8, f.deviceModel);
        write.bind(9, f.deviceOs).bind(10, f.clientVersion).bind(11, f.advertiserId);
        write.bind(12, f.refSource).bind(13, f.adjustId);
        if (!write.run()) {
            return outcome;
        }
        // Read only after an insert: an UPDATE does not set the last rowid, which would still
        // belong to some earlier row.
        if (outcome.playerId == 0) {
            outcome.playerId = sqlite3_last_insert_rowid(_db);
        }
    }
    {
        // Comes after the player's row because requests.player_id refers to it and foreign keys
        // are enforced.
        Use in(s.insertRequest);
        in.bind(1, std::string("/initialize")).bind(2, gameId).bind(3, outcome.playerId);
        in.bind(4, receivedAt).bind(5, fieldsJson);
        if (!in.run()) {
            return outcome;
        }
        outcome.requestId = sqlite3_last_insert_rowid(_db);
    }
    // Stored is reported only once COMMIT has succeeded; until then the outcome keeps its default
    // result.
    if (tx.commit()) {
        outcome.result = StoreResult::Stored;
    }
    return outcome;
}

// Inside the open transaction; the caller undoes everything unless the result is Stored.
StoreOutcome SqliteStore::recordOne(const AcceptedRequest& r) {
    Statements& s = *_statements;
    StoreOutcome outcome;
    if (r.playerId) {
        Use check(s.isPlayer);
        // The id must belong to this game: a player of another game counts as unknown, just like
        // an id that does not exist.
        const int rc = check.bind(1, *r.playerId).bind(2, r.gameId).step();
        if (rc == SQLITE_DONE) {
            outcome.result = StoreResult::UnknownPlayer;
            return outcome;
        }
        if (rc != SQLITE_ROW) {
            return outcome;
        }
        outcome.playerId = *r.playerId;
    }
    {
        // The request goes in first because progress, session and key rows refer to its id. A
        // report without a player is stored with a NULL player_id.
        Use in(s.insertRequest);
        in.bind(1, r.endpoint).bind(2, r.gameId).bind(3, r.playerId).bind(4, r.receivedAt);
        if (!in.bind(5, r.fieldsJson).run()) {
            return outcome;
        }
        // Taken at once, since the inserts below move the last rowid on.
        outcome.requestId = sqlite3_last_insert_rowid(_db);
    }
    const bool needsPlayer = !r.progress.empty() || r.session || r.pushToken || r.abTestId || r.advertiserId;
    if (needsPlayer && !r.playerId) {
        return outcome;  // rows below all belong to a player; a caller bug, not input
    }
    for (const ProgressRecord& step : r.progress) {
        Use in(s.insertProgress);
        in.bind(1, outcome.requestId).bind(2, *r.playerId).bind(3, step.stepName);
        in.bind(4, step.stepCount).bind(5, step.stepDuration).bind(6, step.status);
        if (!in.bind(7, r.receivedAt).run()) {
            return outcome;
        }
    }
    // An ignored insert reports 0 changes, so the flag is set only when some name is new to the
    // game. Reports that use known names skip the count and still pass when the game is at its
    // limit.
    bool newStepNames = false;
    for (const ProgressRecord& step : r.progress) {
        if (!Use(s.insertStepName).bind(1, r.gameId).bind(2, step.stepName).run()) {
            return outcome;
        }
        newStepNames = newStepNames || sqlite3_changes(_db) > 0;
    }
    if (newStepNames) {
        Use count(s.stepNameCount);
        if (count.bind(1, r.gameId).step() != SQLITE_ROW) {
            return outcome;
        }
        // The count already includes this report's names. With the game exactly at the limit, one
        // new name makes it limit + 1 and the report is refused; the caller's rollback to the
        // savepoint takes the name out again.
        if (static_cast<std::size_t>(count.integer(0)) > kMaxStepNamesPerGame) {
            outcome.result = StoreResult::TooManySteps;
            return outcome;
        }
    }
    if (r.session) {
        const SessionRecord& session = *r.session;
        Use in(s.insertSession);
        in.bind(1, outcome.requestId).bind(2, *r.playerId).bind(3, session.duration);
        in.bind(4, session.rewardedWatched).bind(5, session.interstitialWatched);
        in.bind(6, session.bannerWatched).bind(7, session.impressionData);
        if (!in.bind(8, r.receivedAt).run()) {
            return outcome;
        }
    }
    // Each update below runs only when the report carries its value, so a missing one leaves the
    // player's stored value alone.
    if (r.pushToken && !Use(s.setPushToken).bind(1, *r.playerId).bind(2, *r.pushToken).run()) {
        return outcome;
    }
    // Id and group are written as a pair; one without the other does not change the player.
    if (r.abTestId && r.abTestGroup &&
        !Use(s.setAbTest).bind(1, *r.playerId).bind(2, *r.abTestId).bind(3, *r.abTestGroup).run()) {
        return outcome;
    }
    if (r.advertiserId && !Use(s.setAdvertiserId).bind(1, *r.playerId).bind(2, *r.advertiserId).run()) {
        return outcome;
    }
    // The statement takes the larger time, so a report that arrives late cannot move last_seen
    // back.
    if (r.playerId && !Use(s.touchPlayer).bind(1, *r.playerId).bind(2, r.receivedAt).run()) {
        return outcome;
    }
    if (r.idempotencyKey) {
        Use in(s.insertKey);
        in.bind(1, r.gameId).bind(2, *r.idempotencyKey).bind(3, outcome.requestId).bind(4, r.answer);
        if (!in.bind(5, r.receivedAt).run()) {
            return outcome;
        }
        // ON CONFLICT DO NOTHING succeeds even when the key exists, so zero changes is the only
        // sign of a repeat. The rows written above are still there at this point and are undone by
        // recordAll().
        if (sqlite3_changes(_db) == 0) {
            outcome.result = StoreResult::Repeated;
            return outcome;
        }
    }
    outcome.result = StoreResult::Stored;
    return outcome;
}

// Outcomes stand in the order of the requests. If the second of three repeats the first one's key,
// its rows are undone and it gets the first one's request id and answer, while the first and third
// are stored by the one COMMIT. If the transaction itself fails, a fresh vector of default
// outcomes is returned, so no request is reported as stored.
std::vector<StoreOutcome> SqliteStore::recordAll(std::span<const AcceptedRequest* const> requests) {
    std::lock_guard lock(_mutex);
    Statements& s = *_statements;
    std::vector<StoreOutcome> outcomes(requests.size());
    Transaction tx(s.begin, s.commit, s.rollback);
    if (!tx.open()) {
        return outcomes;
    }
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const AcceptedRequest& r = *requests[i];
        if (!Use(s.savepoint).run()) {
            return std::vector<StoreOutcome>(requests.size());
        }
        StoreOutcome outcome = recordOne(r);
        // ROLLBACK TO undoes the report but leaves the savepoint open, so the release below is
        // needed in both cases; otherwise savepoints would nest deeper with each failed report.
        if (outcome.result != StoreResult::Stored && !Use(s.rollbackToSavepoint).run()) {
            return std::vector<StoreOutcome>(requests.size());
        }
        if (!Use(s.releaseSavepoint).run()) {
            return std::vector<StoreOutcome>(requests.size());
        }
        if (outcome.result == StoreResult::Repeated) {
            // Looked up after the undo, in the same transaction, so a key stored earlier in this
            // very group is found too. The id from recordOne() belongs to a row that is gone and
            // is replaced by the first request's.
            Use find(s.findKey);
            if (find.bind(1, r.gameId).bind(2, *r.idempotencyKey).step() != SQLITE_ROW) {
                return std::vector<StoreOutcome>(requests.size());
            }
            outcome.requestId = find.integer(0);
            outcome.answer = find.text(1);
            outcome.playerId = r.playerId.value_or(0);
        }
        outcomes[i] = std::move(outcome);
    }
    // The outcomes already say Stored before the commit, so they have to be thrown away when it
    // fails.
    if (!tx.commit()) {
        return std::vector<StoreOutcome>(requests.size());
    }
    return outcomes;
}

// Runs as a transaction of its own. The bound is exclusive: a key created exactly at `before`
// stays. A result of 0 means nothing was old enough, and -1 that the delete failed. Once its key
// is purged, a resent request is recorded as new.
std::int64_t SqliteStore::purgeKeysBefore(std::int64_t before) {
    std::lock_guard lock(_mutex);
    Use purge(_statements->purgeKeys);
    return purge.bind(1, before).run() ? sqlite3_changes64(_db) : -1;
}

// Gives 0 when the count cannot be read, the same as for an empty table.
std::int64_t SqliteStore::keyCount() const {
    std::lock_guard lock(_mutex);
    Use q(_statements->keyCount);
    return q.step() == SQLITE_ROW ? q.integer(0) : 0;
}

std::vector<PlayerRow> SqliteStore::players() const {
    return allRows<PlayerRow>(_mutex, _statements->players);
}

// An unknown id and a failed read both come back as nullopt.
std::optional<PlayerRow> SqliteStore::player(std::int64_t id) const {
    std::lock_guard lock(_mutex);
    Use q(_statements->player);
    if (q.bind(1, id).step() == SQLITE_ROW) {
        return rows::Reader<PlayerRow>::read(q);
    }
    return std::nullopt;
}

std::vector<ProgressRow> SqliteStore::progressSteps() const {
    return allRows<ProgressRow>(_mutex, _statements->progress);
}

// The totals are computed by the query, with the steps in the order in which each was first
// stored.
std::vector<StepTotal> SqliteStore::progressByStep() const {
    return allRows<StepTotal>(_mutex, _statements->progressByStep);
}

std::vector<SessionRow> SqliteStore::sessions() const {
    return allRows<SessionRow>(_mutex, _statements->sessions);
}

std::vector<EndpointCount> SqliteStore::requestCounts() const {
    return allRows<EndpointCount>(_mutex, _statements->requestCounts);
}

std::vector<RequestRow> SqliteStore::requests() const {
    return allRows<RequestRow>(_mutex, _statements->requests);
}

// The endpoint must match the stored text exactly, including the leading slash that initialize()
// writes. A failed read counts as 0.
std::int64_t SqliteStore::requestCount(const std::string& endpoint) const {
    std::lock_guard lock(_mutex);
    Use q(_statements->requestCount);
    return q.bind(1, endpoint).step() == SQLITE_ROW ? q.integer(0) : 0;
}

}  // namespace tracker
