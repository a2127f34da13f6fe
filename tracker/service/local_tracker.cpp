/*
 * Opens the store first, then starts the server on a reference to it; teardown runs the other way
 * round. A failure at either step returns null, and the half-built object frees what it already
 * holds.
 */
#include "tracker/service/local_tracker.hpp"

#include "tracker/store/group_commit.hpp"

namespace tracker {

std::unique_ptr<LocalTracker> LocalTracker::start(const std::filesystem::path& dir, TrackerConfig config,
                                                  ServerOptions options, std::string* error,
                                                  const std::string& databaseUrl) {
    std::unique_ptr<LocalTracker> tracker(new LocalTracker());
    const StoreLocation where =
        databaseUrl.empty() ? StoreLocation(dir / "data") : StoreLocation::postgres(databaseUrl);
    auto store = Store::open(where, Store::Mode::ReadWrite, error);
    if (!store) {
        return nullptr;
    }
    tracker->_store = std::make_unique<GroupCommitStore>(std::move(store));
    options.host = "127.0.0.1";
    // Port 0 makes the server bind a free port, so several trackers can run side by side;
    // baseUrl() tells which.
    options.port = 0;
    if (options.certDir.empty()) {
        options.certDir = dir / "certs";
    }
    tracker->_server = std::make_unique<Server>(std::move(config), *tracker->_store, options);
    if (!tracker->_server->start(error)) {
        return nullptr;
    }
    return tracker;
}

LocalTracker::~LocalTracker() { _server.reset(); }

}  // namespace tracker
