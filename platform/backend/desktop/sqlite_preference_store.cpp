/*
 * Keeps preferences in a memory cache backed by an SQLite file. Opening checks the file and loads
 * its valid rows into the cache; reads then use the cache alone, while a write changes the cache
 * first and then runs one prepared statement. If the file cannot be used, there is no database
 * object and the store works from memory. An unreadable file is moved aside and opening is tried
 * once more. Failures go to the console instead of to the caller.
 */
#include "platform/prefs/sqlite_preference_store.hpp"

#include <fcntl.h>
#include <sqlite3.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/core/console.hpp"

namespace fs = std::filesystem;

namespace platform {
namespace {

// Stored in the `kind` column; a key holds exactly one kind.
enum class Kind : int { Int = 0, Float = 1, String = 2 };

// Compared with the file's user_version. The statement that creates the table writes the same
// number as a literal, so the two must change together.
constexpr int kSchemaVersion = 1;
// SQLite waits up to this long for another connection's lock, blocking the calling thread, before
// it gives up with SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 1000;
// SQLite's companions of a database file; they belong to it and move with it.
constexpr const char* kSidecars[] = {"-wal", "-shm", "-journal"};

// Where the failure came from decides what happens to the file.
enum class OpenStatus { Ok, InUse, Unreadable, CannotCreate };

// Owns one prepared statement and finalizes it once. A moved-from or empty object holds null,
// which sqlite3_finalize accepts, so assigning {} is a valid way to release a statement early.
class Statement {
public:
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept : _handle(std::exchange(other._handle, nullptr)) {}
    Statement& operator=(Statement&& other) noexcept {
        // Without this test a self-move would finalize the handle and then store the dead pointer
        // again.
        if (this != &other) {
            sqlite3_finalize(_handle);
            _handle = std::exchange(other._handle, nullptr);
        }
        return *this;
    }
    ~Statement() { sqlite3_finalize(_handle); }

    // Releases the previous statement first, so an object can be prepared again. When compiling
    // fails, SQLite leaves the handle null. The persistent flag tells SQLite that the statement
    // will be kept and reused.
    int prepare(sqlite3* db, const char* sql) {
        sqlite3_finalize(_handle);
        _handle = nullptr;
        return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &_handle, nullptr);
    }
    sqlite3_stmt* get() const { return _handle; }

private:
    sqlite3_stmt* _handle = nullptr;
};

// An empty view may have a null data pointer, and SQLite binds a null pointer as NULL even when
// the length is 0. The key column refuses NULL, and load() would not accept a NULL value as a
// string.
const char* orEmpty(std::string_view text) { return text.data() ? text.data() : ""; }

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Appends to the file name itself instead of adding a path component: "a.db" with "-wal" gives
// "a.db-wal".
fs::path withSuffix(const fs::path& path, std::string_view suffix) {
    fs::path result = path;
    result += std::string(suffix);
    return result;
}

// Does not follow links, so a dangling link still counts as a taken name. A status that cannot be
// read counts as absent.
bool pathExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Renames without ever replacing an existing file.
bool renameNoReplace(const fs::path& from, const fs::path& to, int& error) {
#if defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
#else
    errno = ENOSYS;  // a C library without the call (the web's)
#endif
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the flag: check first, then plain rename.
        if (pathExists(to)) {
            error = EEXIST;
            return false;
        }
        if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    }
    // Holds the error of whichever rename was tried last; errors such as EEXIST skip the fallback
    // and arrive here unchanged.
    error = errno;
    return false;
}

// Why an existing, non-empty file is not an SQLite database, or "" if it may be one.
std::string foreignFileReason(const fs::path& path) {
    std::error_code ec;
    // Follows links, so a link to a regular file passes while a directory is turned away.
    if (!fs::is_regular_file(path, ec)) return "it is not a regular file";
    const auto size = fs::file_size(path, ec);
    if (ec) return "cannot read its size: " + ec.message();
    if (size == 0) return {};                            // SQLite's own empty database
    static constexpr char kMagic[] = "SQLite format 3";  // followed by a NUL
    char header[sizeof kMagic] = {};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::string("cannot open it: ") + std::strerror(errno);
    const std::size_t got = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    // The header of an SQLite database takes 100 bytes, so a 40-byte file is refused even if it
    // starts with the right text. The comparison covers 16 bytes, the closing NUL included.
    if (size < 100 || got != sizeof header || std::memcmp(header, kMagic, sizeof kMagic) != 0) {
        return "it is not an SQLite database";
    }
    return {};
}

std::string utcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

// Moves an unreadable file and its sidecars to <file>.corrupt-<UTC time>[-n].
// Returns the new name, or an empty path (with the reason) when it could not.
fs::path moveAside(const fs::path& path, std::string& reason) {
    // Taken once, so that all attempts share one time and differ only in their number.
    const std::string stamp = utcStamp();
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path aside = withSuffix(path, ".corrupt-" + stamp);
        // The first try has no number and the second gets "-2", so the last of the 100 tries ends
        // in "-100".
        if (attempt > 0) aside += "-" + std::to_string(attempt + 1);
        // A name is free only if its sidecar names are free too; otherwise SQLite could take a
        // leftover log for one that belongs to the moved file.
        bool taken = pathExists(aside);
        for (const char* sidecar : kSidecars) {
            taken = taken || pathExists(withSuffix(aside, sidecar));
        }
        if (taken) continue;

        int error = 0;
        // The main file goes first, so a failure here leaves everything in its place. EEXIST means
        // that the name was taken after the check above, and the next number is tried.
        if (!renameNoReplace(path, aside, error)) {
            if (error == EEXIST) continue;
            reason = std::strerror(error);
            return {};
        }
        for (const char* sidecar : kSidecars) {
            const fs::path from = withSuffix(path, sidecar);
            if (!pathExists(from)) continue;
            // The main file has already moved by now. The empty result makes the caller stay in
            // memory instead of creating a new database at the old path.
            if (!renameNoReplace(from, withSuffix(aside, sidecar), error)) {
                // A stale log left beside a new database would be replayed into it.
                reason = "moved the file to " + quoted(aside) + " but not " + quoted(from) + ": " +
                         std::strerror(error);
                return {};
            }
        }
        return aside;
    }
    reason = "no free name to move it to";
    return {};
}

}  // namespace

// Holds one connection and the statements used for writing. The write methods use those statements
// without checking them, so they may be called only after open() has returned Ok. After a failed
// open() the object is just destroyed, and a second attempt uses a new one.
class SqlitePreferenceStore::Database {
public:
    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database() {
        // Statements first: a connection with live statements does not close.
        _upsert = {};
        _erase = {};
        _eraseAll = {};
        _checkpoint = {};
        // Accepts null, which covers an object that never got as far as opening a connection.
        sqlite3_close(_db);
    }

    // The defaults describe success, so returning {} means Ok without a reason.
    struct Attempt {
        OpenStatus status = OpenStatus::Ok;
        std::string reason;
    };

    // Opens (or creates) the file and loads every entry into `cache`.
    Attempt open(const fs::path& path, const SqlitePreferenceOptions& options, MemoryPreferenceStore& cache) {
        // Must be read before SQLite opens the path, because opening may create the file. It
        // decides whether a later failure means Unreadable, which gets the file moved aside, or
        // CannotCreate, which does not.
        const bool existed = pathExists(path);
        auto fail = [&](int rc, std::string what) {
            // Extended result codes keep the primary code in their low byte: SQLITE_BUSY_SNAPSHOT
            // is 517, and 517 & 0xff is 5, SQLITE_BUSY.
            const int primary = rc & 0xff;
            OpenStatus status = OpenStatus::CannotCreate;
            // Tested before `existed`, so that a lock reported through this helper does not get an
            // existing file moved aside.
            if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
                status = OpenStatus::InUse;
            } else if (existed) {
                status = OpenStatus::Unreadable;
            }
            // Failures found by the checks here, not by SQLite, pass SQLITE_OK and so get no
            // SQLite message added.
            if (rc != SQLITE_OK) what += std::string(": ") + message(rc);
            return Attempt{status, std::move(what)};
        };

        if (existed) {
            // Bytes that are not a database never reach SQLite, which could
            // otherwise tidy away a log beside them.
            if (std::string why = foreignFileReason(path); !why.empty()) {
                return fail(SQLITE_OK, std::move(why));
            }
        }
        // SQLite puts off reading the file's contents, so success here says little about them;
        // damage shows up in the queries that follow.
        int rc = sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) return fail(rc, "cannot open it");
        sqlite3_extended_result_codes(_db, 1);
        sqlite3_busy_timeout(_db, kBusyTimeoutMs);
        // Until the file is known to be ours, closing must not fold the log into it.
        sqlite3_db_config(_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        // SQLite falls back to read-only access without an error when it may not write the file,
        // so this has to be asked for.
        if (sqlite3_db_readonly(_db, "main") == 1) return fail(SQLITE_READONLY, "it is read-only");

        // Checks only read; nothing is changed before they pass.
        std::vector<std::string> rows;
        rc = run("PRAGMA quick_check", &rows);
        if (rc != SQLITE_OK) return fail(rc, "integrity check failed");
        // A sound database answers with the single row "ok". Otherwise the rows describe problems,
        // and the first one becomes the reason.
        if (rows.size() != 1 || rows.front() != "ok") {
            return fail(SQLITE_OK, "integrity check failed: " +
                                       (rows.empty() ? std::string("no answer") : rows.front()));
        }
        if (Attempt schema = ensureSchema(existed); schema.status != OpenStatus::Ok) return schema;

        rows.clear();
        rc = run("PRAGMA journal_mode=WAL", &rows);
        if (rc != SQLITE_OK) return fail(rc, "cannot switch to write-ahead logging");
        if (rows.empty() || rows.front() != "wal") {
            const std::string mode = rows.empty() ? std::string("unknown") : rows.front();
            return fail(SQLITE_OK, "write-ahead logging refused (journal mode " + mode + ")");
        }
        // With write-ahead logging, FULL syncs the log at each commit. NORMAL syncs mainly at
        // checkpoints, so a power cut can lose the latest commits but leaves the database
        // consistent.
        rc = run(options.sync == PreferenceSync::Full ? "PRAGMA synchronous=FULL"
                                                      : "PRAGMA synchronous=NORMAL");
        if (rc != SQLITE_OK) return fail(rc, "cannot set the sync mode");

        // Compiling these needs the prefs table, so they come after ensureSchema(). OR REPLACE
        // swaps the whole row, which keeps one row per key even when a key changes its kind.
        const std::pair<Statement*, const char*> statements[] = {
            {&_upsert, "INSERT OR REPLACE INTO prefs(key, kind, value) VALUES(?1, ?2, ?3)"},
            {&_erase, "DELETE FROM prefs WHERE key = ?1"},
            {&_eraseAll, "DELETE FROM prefs"},
            {&_checkpoint, "PRAGMA wal_checkpoint(PASSIVE)"},
        };
        for (auto [statement, sql] : statements) {
            rc = statement->prepare(_db, sql);
            if (rc != SQLITE_OK) return fail(rc, "cannot prepare its statements");
        }
        Attempt loaded = load(path, cache, fail);
        // Only a fully loaded store gets back the normal checkpoint on close; a failure anywhere
        // earlier leaves the log as it was.
        if (loaded.status == OpenStatus::Ok) {
            sqlite3_db_config(_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        }
        return loaded;
    }

    // Serves both integers and float bit patterns; the kind tells load() how to read the number
    // back. The 64-bit value leaves room for unsigned patterns: 1.0f is stored as 1065353216 and
    // -0.0f as 2147483648, which is beyond a signed 32-bit integer.
    bool upsertInteger(std::string_view key, Kind kind, std::int64_t value) {
        sqlite3_stmt* s = _upsert.get();
        bindKey(s, key);
        sqlite3_bind_int(s, 2, static_cast<int>(kind));
        sqlite3_bind_int64(s, 3, value);
        return finish(s);
    }

    bool upsertText(std::string_view key, std::string_view value) {
        sqlite3_stmt* s = _upsert.get();
        bindKey(s, key);
        sqlite3_bind_int(s, 2, static_cast<int>(Kind::String));
        // SQLITE_STATIC makes SQLite read the caller's bytes in place, which works because
        // finish() runs the statement and drops the bindings before this method returns. The
        // explicit length keeps NUL bytes inside the value.
        sqlite3_bind_text64(s, 3, orEmpty(value), value.size(), SQLITE_STATIC, SQLITE_UTF8);
        return finish(s);
    }

    // Deleting a key that has no row also counts as success.
    bool erase(std::string_view key) {
        bindKey(_erase.get(), key);
        return finish(_erase.get());
    }

    bool eraseAll() { return finish(_eraseAll.get()); }

    // A passive checkpoint copies what it can from the log into the database without waiting for
    // other connections.
    bool checkpoint() {
        sqlite3_stmt* s = _checkpoint.get();
        const int rc = sqlite3_step(s);
        // The row is (busy, log frames, checkpointed frames).
        const bool done = rc == SQLITE_ROW && sqlite3_column_int(s, 0) == 0;
        if (!done) _lastError = rc == SQLITE_ROW ? "the log is busy" : message(rc);
        // Comes after the row and the message have been read. Without it the statement would stay
        // active, and the next call would step past the old row instead of starting a new
        // checkpoint.
        sqlite3_reset(s);
        return done;
    }

    const std::string& lastError() const { return _lastError; }

private:
    // Prefers the connection's own text, which describes its latest failure and can be overwritten
    // by the next SQLite call, so callers fetch it at once. Without a connection it uses the
    // general text for the code.
    std::string message(int rc) const {
        const char* text = _db ? sqlite3_errmsg(_db) : nullptr;
        return text && *text ? text : sqlite3_errstr(rc);
    }

    // Runs a parameterless statement to completion, collecting its first column.
    int run(const char* sql, std::vector<std::string>* rows = nullptr) {
        Statement statement;
        int rc = statement.prepare(_db, sql);
        if (rc != SQLITE_OK) return rc;
        // Steps to the end even when nobody wants the rows, so the statement completes. A NULL
        // column is collected as an empty string.
        while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
            if (!rows) continue;
            const auto* text = sqlite3_column_text(statement.get(), 0);
            rows->emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        // Turns the normal end into SQLITE_OK, so callers have one success value to compare with.
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    // An empty database gets the table, a matching one is accepted, and anything else is refused
    // without being changed.
    Attempt ensureSchema(bool existed) {
        const OpenStatus broken = existed ? OpenStatus::Unreadable : OpenStatus::CannotCreate;
        std::vector<std::string> version, tables;
        int rc = run("PRAGMA user_version", &version);
        if (rc == SQLITE_OK) rc = run("SELECT count(*) FROM sqlite_master", &tables);
        if (rc != SQLITE_OK) return {broken, "cannot read its schema: " + message(rc)};

        // Both queries give one row when they succeed, so front() is valid. Version 0 with no
        // schema objects means an unused database; version 0 with one table belongs to something
        // else and is refused further down.
        if (version.front() == "0" && tables.front() == "0") {
            // Takes the write lock at the start, so a competing writer shows up here as busy. The
            // transaction makes the table and the version number appear together or not at all.
            rc = run("BEGIN IMMEDIATE");
            if (rc == SQLITE_OK) {
                // The value column has no declared type, so SQLite keeps integers and text as they
                // were bound. load() relies on this when it tests the storage type.
                rc =
                    run("CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, "
                        "kind INTEGER NOT NULL, value) WITHOUT ROWID");
            }
            if (rc == SQLITE_OK) rc = run("PRAGMA user_version=1");
            if (rc == SQLITE_OK) rc = run("COMMIT");
            if (rc != SQLITE_OK) {
                // Read before ROLLBACK, which would overwrite the connection's error text.
                const std::string why = message(rc);
                run("ROLLBACK");
                const int primary = rc & 0xff;
                const bool busy = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
                return {busy ? OpenStatus::InUse : OpenStatus::CannotCreate,
                        "cannot create its table: " + why};
            }
            return {};
        }

        std::vector<std::string> columns;
        // For another version `columns` stays empty, so the comparison below refuses it in the
        // same way as a wrong table. The order by cid matters because the vectors are compared
        // element by element.
        if (version.front() == std::to_string(kSchemaVersion)) {
            rc = run("SELECT name FROM pragma_table_info('prefs') ORDER BY cid", &columns);
            if (rc != SQLITE_OK) return {broken, "cannot read its schema: " + message(rc)};
        }
        if (columns != std::vector<std::string>{"key", "kind", "value"}) {
            return {broken, "it is not a preference store (schema version " + version.front() + ", " +
                                tables.front() + " tables)"};
        }
        return {};
    }

    // Takes the error helper of open(), so failures are classified by the same rules. On an error
    // the cache may be partly filled, and the store's open() clears it.
    template <class Fail>
    Attempt load(const fs::path& path, MemoryPreferenceStore& cache, Fail& fail) {
        Statement select;
        int rc = select.prepare(_db, "SELECT key, kind, value FROM prefs");
        if (rc != SQLITE_OK) return fail(rc, "cannot read its entries");
        sqlite3_stmt* s = select.get();
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            // Read as a blob with its byte count, so NUL bytes inside a key survive. An empty
            // value can give a null pointer, hence the fallback.
            const auto* keyText = static_cast<const char*>(sqlite3_column_blob(s, 0));
            const std::string key(keyText ? keyText : "",
                                  static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
            const int kind = sqlite3_column_int(s, 1);
            // Asked before the value is read, since SQLite leaves the type undefined once a column
            // has been converted.
            const int type = sqlite3_column_type(s, 2);
            const std::int64_t number = sqlite3_column_int64(s, 2);
            // Kind, storage type and range must all agree. A number of 2147483648 with kind 0 goes
            // to the error branch instead of being cut to 32 bits, while with kind 1 it is a valid
            // bit pattern, that of -0.0f.
            if (kind == static_cast<int>(Kind::Int) && type == SQLITE_INTEGER &&
                number >= std::numeric_limits<std::int32_t>::min() &&
                number <= std::numeric_limits<std::int32_t>::max()) {
                cache.setInt(key, static_cast<std::int32_t>(number));
            } else if (kind == static_cast<int>(Kind::Float) && type == SQLITE_INTEGER && number >= 0 &&
                       number <= std::numeric_limits<std::uint32_t>::max()) {
                cache.setFloat(key, std::bit_cast<float>(static_cast<std::uint32_t>(number)));
            } else if (kind == static_cast<int>(Kind::String) &&
                       (type == SQLITE_TEXT || type == SQLITE_BLOB)) {
                const auto* text = static_cast<const char*>(sqlite3_column_blob(s, 2));
                cache.setString(key, std::string_view(text ? text : "",
                                                      static_cast<std::size_t>(sqlite3_column_bytes(s, 2))));
            } else {
                // Left in the file untouched; only a new value for the key replaces it.
                Console::error("Preference store: ignoring the unreadable entry '" + key + "' in " +
                               quoted(path) + ".");
            }
        }
        if (rc != SQLITE_DONE) return fail(rc, "cannot read its entries");
        return {};
    }

    // The key is parameter 1 in both statements that take one. Its bytes are not copied, so they
    // must stay valid until finish() has run.
    static void bindKey(sqlite3_stmt* s, std::string_view key) {
        sqlite3_bind_text64(s, 1, orEmpty(key), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    }

    // Runs a bound statement once and readies it for the next use. No transaction is open at this
    // point, so SQLite commits each statement by itself and true means committed. The message is
    // taken before the reset, and clearing the bindings drops the pointers into the caller's
    // memory.
    bool finish(sqlite3_stmt* s) {
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE) _lastError = message(rc);
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        return rc == SQLITE_DONE;
    }

    sqlite3* _db = nullptr;
    Statement _upsert;
    Statement _erase;
    Statement _eraseAll;
    Statement _checkpoint;
    // Set on failure and not cleared on success, so it has meaning only right after a method
    // returned false.
    std::string _lastError;
};

SqlitePreferenceStore::SqlitePreferenceStore(fs::path path) : _path(std::move(path)) {}

SqlitePreferenceStore::~SqlitePreferenceStore() = default;

// Returns a store on every path, so callers need no null check: when the file fails, they get one
// that works in memory. The database object is handed over only for an Ok attempt.
std::unique_ptr<SqlitePreferenceStore> SqlitePreferenceStore::open(const fs::path& dataDir,
                                                                   SqlitePreferenceOptions options) {
    std::unique_ptr<SqlitePreferenceStore> store(new SqlitePreferenceStore(dataDir / std::string(kFileName)));
    const fs::path& path = store->_path;
    const std::string memoryOnly = "; preferences are kept in memory only for this run.";

    std::error_code ec;
    fs::create_directories(dataDir, ec);
    if (ec) {
        Console::error("Preference store: cannot create the data directory " + quoted(dataDir) + " (" +
                       ec.message() + ")" + memoryOnly);
        return store;
    }

    auto db = std::make_unique<Database>();
    Database::Attempt attempt = db->open(path, options, store->_cache);
    if (attempt.status == OpenStatus::Unreadable) {
        // Closes the connection before the files are renamed, so nothing still has them open under
        // their old names.
        db.reset();
        // The failed attempt may have loaded some rows before it stopped; they must not mix with
        // the new store.
        store->_cache.deleteAll();
        std::string reason;
        const fs::path aside = moveAside(path, reason);
        if (aside.empty()) {
            Console::error("Preference store: " + quoted(path) + " cannot be read (" + attempt.reason +
                           ") and cannot be moved aside (" + reason + ")" + memoryOnly);
            return store;
        }
        Console::error("Preference store: " + quoted(path) + " cannot be read (" + attempt.reason +
                       "); it was kept as " + quoted(aside) + " and a new empty store was started.");
        db = std::make_unique<Database>();
        attempt = db->open(path, options, store->_cache);
    }

    switch (attempt.status) {
    case OpenStatus::Ok:
        store->_db = std::move(db);
        break;
    case OpenStatus::InUse:
        Console::error("Preference store: " + quoted(path) + " is in use by another process (" +
                       attempt.reason + ")" + memoryOnly);
        break;
    // Unreadable can reach this point only from the second attempt, if a file has appeared at the
    // path again. It is then left where it is.
    case OpenStatus::Unreadable:
    case OpenStatus::CannotCreate:
        Console::error("Preference store: cannot create " + quoted(path) + " (" + attempt.reason + ")" +
                       memoryOnly);
        break;
    }
    // Drops rows from an attempt that failed halfway, so a store in memory starts empty.
    if (!store->_db) store->_cache.deleteAll();
    return store;
}

int SqlitePreferenceStore::getInt(std::string_view key, int defaultValue) const {
    return _cache.getInt(key, defaultValue);
}

float SqlitePreferenceStore::getFloat(std::string_view key, float defaultValue) const {
    return _cache.getFloat(key, defaultValue);
}

std::string SqlitePreferenceStore::getString(std::string_view key, std::string_view defaultValue) const {
    return _cache.getString(key, defaultValue);
}

bool SqlitePreferenceStore::hasKey(std::string_view key) const { return _cache.hasKey(key); }

namespace {

void reportWriteFailure(std::string_view what, std::string_view key, const fs::path& path,
                        const std::string& error) {
    Console::error("Preference store: cannot " + std::string(what) + " '" + std::string(key) + "' in " +
                   quoted(path) + " (" + error + "); the change holds for this run only.");
}

}  // namespace

// The cache changes first, so the new value is visible in this run even if the write fails.
// Without a database the write is skipped silently, because open() has already reported the
// reason.
void SqlitePreferenceStore::setInt(std::string_view key, int value) {
    _cache.setInt(key, value);
    if (_db && !_db->upsertInteger(key, Kind::Int, value)) {
        reportWriteFailure("write", key, _path, _db->lastError());
    }
}

void SqlitePreferenceStore::setFloat(std::string_view key, float value) {
    _cache.setFloat(key, value);
    // The bit pattern, so every float (negative zero and NaN payloads too) reads back exactly.
    if (_db && !_db->upsertInteger(key, Kind::Float, std::bit_cast<std::uint32_t>(value))) {
        reportWriteFailure("write", key, _path, _db->lastError());
    }
}

void SqlitePreferenceStore::setString(std::string_view key, std::string_view value) {
    _cache.setString(key, value);
    if (_db && !_db->upsertText(key, value)) {
        reportWriteFailure("write", key, _path, _db->lastError());
    }
}

void SqlitePreferenceStore::deleteKey(std::string_view key) {
    // Goes by the cache, so an entry that load() ignored counts as absent and its row stays in the
    // file.
    if (!_cache.hasKey(key)) return;
    _cache.deleteKey(key);
    if (_db && !_db->erase(key)) reportWriteFailure("delete", key, _path, _db->lastError());
}

void SqlitePreferenceStore::deleteAll() {
    _cache.deleteAll();
    // Has no key filter, so rows that load() ignored are deleted too.
    if (_db && !_db->eraseAll()) {
        Console::error("Preference store: cannot delete all entries in " + quoted(_path) + " (" +
                       _db->lastError() + "); the change holds for this run only.");
    }
}

// The setters have already committed their changes; this only moves the log into the main file, so
// a failure is a warning and not an error.
void SqlitePreferenceStore::save() {
    if (_db && !_db->checkpoint()) {
        Console::warning("Preference store: cannot checkpoint " + quoted(_path) + " (" + _db->lastError() +
                         "); every write is still committed.");
    }
}

}  // namespace platform
