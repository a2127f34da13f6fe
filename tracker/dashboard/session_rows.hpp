#pragma once
// Dashboard sessions kept in the tracker's database, so every tracker process on it knows
// every session: one logs in, another serves the next page, a third logs out. A row holds
// the SHA-256 of the session id (never the id), looked up by that key.

#include "tracker/dashboard/admin_access.hpp"
#include "tracker/store/store.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tracker::dashboard {

class SessionRows {
public:
    // SQLite: a connection of its own to DATA_DIR/tracker.db; PostgreSQL: one to the URL.
    // Creates the dashboard_sessions table when missing.
    static std::unique_ptr<SessionRows> open(const StoreLocation& where, std::string* error = nullptr);
    virtual ~SessionRows() = default;

    virtual bool insert(const std::string& idHash, const Session& session) = 0;
    // The unexpired session under `idHash`.
    virtual std::optional<Session> find(const std::string& idHash, std::int64_t now) = 0;
    virtual void remove(const std::string& idHash) = 0;
    virtual void removeExpired(std::int64_t now) = 0;
};

}  // namespace tracker::dashboard
