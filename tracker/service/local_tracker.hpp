#pragma once

#include "tracker/config/config.hpp"
#include "tracker/service/server.hpp"
#include "tracker/store/store.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace tracker {

// A whole tracker in one object, for tests of its clients: the store in DIR/data (or the
// PostgreSQL database of `databaseUrl`), committing in groups as the service does, the
// certificates in DIR/certs, the server on 127.0.0.1 and a free port.
class LocalTracker {
public:
    // Nullptr (with a reason) when the store cannot be opened or the server cannot start.
    static std::unique_ptr<LocalTracker> start(const std::filesystem::path& dir, TrackerConfig config,
                                               ServerOptions options = {}, std::string* error = nullptr,
                                               const std::string& databaseUrl = {});
    ~LocalTracker();

    Server& server() { return *_server; }
    Store& store() { return *_store; }
    FaultSwitch& faults() { return _server->faults(); }
    std::string baseUrl() const { return _server->baseUrl(); }
    std::filesystem::path caFile() const { return _server->caFile(); }

private:
    LocalTracker() = default;
    std::unique_ptr<Store> _store;
    std::unique_ptr<Server> _server;  // goes first: it uses the store
};

}  // namespace tracker
