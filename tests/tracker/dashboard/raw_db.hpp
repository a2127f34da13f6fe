#pragma once
// Plain SQL on the tracker's database, beside the tracker: what the dashboard's figures are
// checked against, and other writers whose transactions a test holds open.

#include <cstdint>
#include <memory>
#include <string>

#include "tracker/store/store.hpp"

struct sqlite3;
struct pg_conn;

namespace tracker::test {

// Either kind of database.
class RawDb {
public:
    virtual ~RawDb() = default;
    // The first column of the first row ("" without one); a failure fails the test.
    virtual std::string exec(const std::string& sql) = 0;
    std::int64_t integer(const std::string& sql) { return std::stoll("0" + exec(sql)); }
};

class SqliteDb final : public RawDb {
public:
    explicit SqliteDb(const StoreLocation& where);
    ~SqliteDb() override;
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    std::string exec(const std::string& sql) override;

private:
    sqlite3* _db = nullptr;
};

// A connection of its own: another tracker process whose transaction the test holds open.
class Connection final : public RawDb {
public:
    explicit Connection(const std::string& url);
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    std::string exec(const std::string& sql) override;

private:
    pg_conn* _conn;
};

// Plain SQL on the database at `where`, of whichever kind it is.
std::unique_ptr<RawDb> rawDb(const StoreLocation& where);

}  // namespace tracker::test
