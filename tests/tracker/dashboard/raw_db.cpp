/*
 * Runs plain SQL on a store's database and hands back one value as text, for SQLite and PostgreSQL
 * alike. rawDb picks the class from the location. Each object owns one connection from constructor
 * to destructor, so a transaction begun in one exec stays open for the next. Failed SQL marks the
 * test as failed but doesn't throw.
 */
#include "tests/tracker/dashboard/raw_db.hpp"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace tracker::test {

std::unique_ptr<RawDb> rawDb(const StoreLocation& where) {
    if (where.isPostgres()) return std::make_unique<Connection>(where.databaseUrl);
    return std::make_unique<SqliteDb>(where);
}

SqliteDb::SqliteDb(const StoreLocation& where) {
    sqlite3_open((where.dataDir / Store::kFileName).c_str(), &_db);
    // Waits up to five seconds for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(_db, 5000);
}

SqliteDb::~SqliteDb() { sqlite3_close(_db); }

std::string SqliteDb::exec(const std::string& sql) {
    std::string value;
    char* message = nullptr;
    const auto first = [](void* out, int n, char** values, char**) {
        auto& v = *static_cast<std::string*>(out);
        // Called once per row; a value already taken is kept.
        if (v.empty() && n > 0 && values[0] != nullptr) v = values[0];
        return 0;
    };
    if (sqlite3_exec(_db, sql.c_str(), first, &value, &message) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << (message ? message : "");
    }
    sqlite3_free(message);
    return value;
}

Connection::Connection(const std::string& url) : _conn(PQconnectdb(url.c_str())) {}

Connection::~Connection() { PQfinish(_conn); }

std::string Connection::exec(const std::string& sql) {
    PGresult* r = PQexec(_conn, sql.c_str());
    const auto status = PQresultStatus(r);
    std::string value;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        ADD_FAILURE() << sql << ": " << PQerrorMessage(_conn);
    } else if (PQntuples(r) > 0 && PQnfields(r) > 0) {
        value = PQgetvalue(r, 0, 0);
    }
    PQclear(r);
    return value;
}

}  // namespace tracker::test
