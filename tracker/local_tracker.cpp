/*
 * Opens a store under the given directory and starts a server on it, returning null if either step
 * fails. The caller's host and port are overridden; its certificate directory is kept if set.
 */
#include "tracker/local_tracker.hpp"

namespace tracker {

std::unique_ptr<LocalTracker> LocalTracker::start(const std::filesystem::path& dir, TrackerConfig config,
                                                  ServerOptions options, std::string* error) {
    std::unique_ptr<LocalTracker> tracker(new LocalTracker());
    tracker->_store = Store::open(dir / "data", Store::Mode::ReadWrite, error);
    if (!tracker->_store) {
        return nullptr;
    }
    options.host = "127.0.0.1";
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

// The server was given a reference to the store, so it goes first.
LocalTracker::~LocalTracker() { _server.reset(); }

}  // namespace tracker
