/*
 * Keeps dashboard sessions in a database table, through one class for SQLite and one for
 * PostgreSQL, and opens the one the store location asks for. An object holds one connection, and a
 * mutex makes its statements run one at a time, so several threads can share it. SessionRows::open
 * builds the object and runs its start, which connects and creates the table; insert, find and the
 * removals need that done first. The current time comes in as an argument, and a session stops
 * counting once its expires_at is reached.
 */
#include "tracker/dashboard/session_rows.hpp"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <mutex>
#include <type_traits>

#include "tracker/store/pg_connection.hpp"

namespace tracker::dashboard {

namespace {

// The primary key is the index every lookup uses.
constexpr const char* kCreateTable = R"sql(
CREATE TABLE IF NOT EXISTS dashboard_sessions (
    id_hash TEXT PRIMARY KEY,
    csrf_token TEXT NOT NULL,
    token_name TEXT NOT NULL,
    token_tag TEXT NOT NULL,
    expires_at BIGINT NOT NULL
)
)sql";

bool fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

class SqliteSessionRows final : public SessionRows {
public:
    // Also runs after a failed start: SQLite can hand out a handle even when opening fails, and
    // closing null does nothing.
    ~SqliteSessionRows() override { sqlite3_close(_db); }

    bool start(const std::filesystem::path& file, std::string* error) {
        // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database; NOMUTEX
        // leaves it to _mutex to keep threads apart.
        if (sqlite3_open_v2(file.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK) {
            return fail(error, "cannot open " + file.string() + " for dashboard sessions");
        }
        // Waits up to five seconds for another connection's lock before a statement fails as busy.
        sqlite3_busy_timeout(_db, 5000);
        if (sqlite3_exec(_db, kCreateTable, nullptr, nullptr, nullptr) != SQLITE_OK) {
            return fail(error,
                        std::string("cannot make the dashboard_sessions table: ") + sqlite3_errmsg(_db));
        }
        return true;
    }

    // An id_hash already stored breaks the primary key, so the step does not end in SQLITE_DONE
    // and the result is false.
    bool insert(const std::string& idHash, const Session& s) override {
        std::lock_guard lock(_mutex);
        return run("INSERT INTO dashboard_sessions VALUES (?1, ?2, ?3, ?4, ?5)",
                   {idHash, s.csrfToken, s.tokenName, s.tokenTag}, s.expiresAt) == SQLITE_DONE;
    }

    // With expires_at 1000 a session is found at 999 but not at 1000, when removeExpired would
    // delete it.
    std::optional<Session> find(const std::string& idHash, std::int64_t now) override {
        std::lock_guard lock(_mutex);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(_db,
                           "SELECT csrf_token, token_name, token_tag, expires_at FROM dashboard_sessions "
                           "WHERE id_hash = ?1 AND expires_at > ?2",
                           -1, &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, idHash.c_str(), static_cast<int>(idHash.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 2, now);
        std::optional<Session> found;
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto text = [&](int column) {
                // The pointer lasts only until the statement moves on or is finalized, so the text
                // is copied out here.
                const auto* p = sqlite3_column_text(stmt, column);
                return p != nullptr ? std::string(reinterpret_cast<const char*>(p)) : std::string();
            };
            // Session takes its expiry second, while the query returns it last, hence the column
            // order 0, 3, 1, 2.
            found = Session{text(0), sqlite3_column_int64(stmt, 3), text(1), text(2)};
        }
        sqlite3_finalize(stmt);
        return found;
    }

    void remove(const std::string& idHash) override {
        std::lock_guard lock(_mutex);
        run("DELETE FROM dashboard_sessions WHERE id_hash = ?1", {idHash}, std::nullopt);
    }

    void removeExpired(std::int64_t now) override {
        std::lock_guard lock(_mutex);
        run("DELETE FROM dashboard_sessions WHERE expires_at <= ?1", {}, now);
    }

private:
    // Binds the texts to ?1.., then `number` after them, and steps once.
    int run(const char* sql, std::initializer_list<std::string> texts, std::optional<std::int64_t> number) {
        // Callers hold _mutex already; locking it here again would deadlock.
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(_db, sql, -1, &stmt, nullptr) != SQLITE_OK) return SQLITE_ERROR;
        int index = 1;
        for (const std::string& text : texts) {
            sqlite3_bind_text(stmt, index++, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
        // The index goes on from the texts: ?5 after insert's four, ?1 in removeExpired, which has
        // none.
        if (number) sqlite3_bind_int64(stmt, index, *number);
        const int rc = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        return rc;
    }

    std::mutex _mutex;
    sqlite3* _db = nullptr;
};

// Leaves locking to exec, except in start, which uses the connection directly; the other methods
// must not lock _mutex themselves, as it is not recursive.
class PostgresSessionRows final : public SessionRows {
public:
    explicit PostgresSessionRows(std::string url) : _url(std::move(url)) {}
    ~PostgresSessionRows() override { PQfinish(_conn); }

    bool start(std::string* error) {
        std::lock_guard lock(_mutex);
        if (!pg::connectOrReset(_conn, _url, "skydive-tracker dashboard sessions")) {
            return fail(error, pg::failure("cannot connect for dashboard sessions: ", _conn));
        }
        const pg::Result made(PQexec(_conn, kCreateTable));
        if (made.status() != PGRES_COMMAND_OK) {
            return fail(error, pg::failure("cannot make the dashboard_sessions table: ", _conn));
        }
        return true;
    }

    bool insert(const std::string& idHash, const Session& s) override {
        const std::string expires = std::to_string(s.expiresAt);
        return exec("INSERT INTO dashboard_sessions VALUES ($1, $2, $3, $4, $5::bigint)",
                    {idHash, s.csrfToken, s.tokenName, s.tokenTag, expires}, nullptr);
    }

    std::optional<Session> find(const std::string& idHash, std::int64_t now) override {
        std::optional<Session> found;
        exec(
            "SELECT csrf_token, token_name, token_tag, expires_at FROM dashboard_sessions "
            "WHERE id_hash = $1 AND expires_at > $2::bigint",
            {idHash, std::to_string(now)}, [&](PGresult* r) {
                if (PQntuples(r) == 1) {
                    // The values point into the result that exec clears right after this callback
                    // returns.
                    found = Session{PQgetvalue(r, 0, 0), std::stoll(PQgetvalue(r, 0, 3)), PQgetvalue(r, 0, 1),
                                    PQgetvalue(r, 0, 2)};
                }
            });
        return found;
    }

    void remove(const std::string& idHash) override {
        exec("DELETE FROM dashboard_sessions WHERE id_hash = $1", {idHash}, nullptr);
    }

    void removeExpired(std::int64_t now) override {
        exec("DELETE FROM dashboard_sessions WHERE expires_at <= $1::bigint", {std::to_string(now)}, nullptr);
    }

private:
    // Runs one statement, connecting again once when the connection was lost.
    template <typename OnRows>
    bool exec(const char* sql, std::initializer_list<std::string> params, OnRows onRows) {
        std::lock_guard lock(_mutex);
        const char* values[8];
        int n = 0;
        for (const std::string& p : params) values[n++] = p.c_str();
        // The second round is for a connection found broken during the first; a failed reconnect
        // uses up a round too.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (PQstatus(_conn) != CONNECTION_OK &&
                !pg::connectOrReset(_conn, _url, "skydive-tracker dashboard sessions")) {
                continue;
            }
            // Parameters and results travel as text, so the numbers carry a ::bigint cast in the
            // SQL.
            PGresult* r = PQexecParams(_conn, sql, n, nullptr, values, nullptr, nullptr, 0);
            const ExecStatusType status = PQresultStatus(r);
            const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
            if (ok) {
                // A nullptr callback cannot be called, so this has to be dropped at compile time.
                if constexpr (!std::is_same_v<OnRows, std::nullptr_t>) onRows(r);
            }
            PQclear(r);
            if (ok) return true;
            if (PQstatus(_conn) == CONNECTION_OK) return false;  // refused, not lost
        }
        return false;
    }

    std::string _url;
    std::mutex _mutex;
    PGconn* _conn = nullptr;
};

}  // namespace

// Returns null with the reason in `error` when start fails; the unique_ptr then closes whatever
// was opened.
std::unique_ptr<SessionRows> SessionRows::open(const StoreLocation& where, std::string* error) {
    if (where.isPostgres()) {
        auto rows = std::make_unique<PostgresSessionRows>(where.databaseUrl);
        if (!rows->start(error)) return nullptr;
        return rows;
    }
    auto rows = std::make_unique<SqliteSessionRows>();
    if (!rows->start(where.dataDir / Store::kFileName, error)) return nullptr;
    return rows;
}

}  // namespace tracker::dashboard
