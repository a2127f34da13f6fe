#pragma once
// A reference tracker of a test's own on a free port of 127.0.0.1 with one game; its log
// lines are kept, not printed, so a test can wait for one.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.hpp"
#include "tracker/config/config.hpp"
#include "tracker/service/local_tracker.hpp"

namespace testsupport {

class TrackerPeer {
public:
    explicit TrackerPeer(tracker::GameConfig game) {
        tracker::TrackerConfig config;
        config.games.push_back(std::move(game));
        tracker::ServerOptions options;
        options.log = [this](std::string_view line) {
            std::lock_guard lock(_mutex);
            _lines.emplace_back(line);
        };
        std::string error;
        _tracker = tracker::LocalTracker::start(_dir.path(), std::move(config), std::move(options), &error);
        if (!_tracker) {
            ADD_FAILURE() << "the tracker did not start: " << error;
        }
    }
    TrackerPeer(const TrackerPeer&) = delete;
    TrackerPeer& operator=(const TrackerPeer&) = delete;

    bool running() const { return _tracker != nullptr; }
    tracker::LocalTracker& get() { return *_tracker; }
    std::string baseUrl() const { return _tracker ? _tracker->baseUrl() : std::string(); }
    std::string caFile() const { return _tracker ? _tracker->caFile().string() : std::string(); }
    tracker::FaultSwitch& faults() { return _tracker->faults(); }
    tracker::Store& store() { return _tracker->store(); }
    std::uint64_t hits(std::string_view endpoint) const {
        return _tracker ? _tracker->server().hits(endpoint) : 0;
    }

    // The stored requests of one endpoint, in arrival order.
    std::vector<tracker::RequestRow> requests(std::string_view endpoint) const {
        std::vector<tracker::RequestRow> rows;
        if (!_tracker) return rows;
        for (auto& row : _tracker->store().requests()) {
            if (row.endpoint == endpoint) rows.push_back(std::move(row));
        }
        return rows;
    }

    // Waits (in real time, at most `timeout`) for a tracker log line holding `text`.
    bool waitForLine(std::string_view text, std::chrono::milliseconds timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            {
                std::lock_guard lock(_mutex);
                for (const auto& line : _lines) {
                    if (line.find(text) != std::string::npos) return true;
                }
            }
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // Answers the next `times` requests of the endpoint with this body and status instead.
    void answer(std::string_view endpoint, std::string body, int status = 200, int times = -1) {
        tracker::Fault fault;
        fault.body = std::move(body);
        fault.status = status;
        fault.times = times;
        _tracker->faults().set(endpoint, fault);
    }

private:
    TempDir _dir;
    // The server logs from its own threads until it stops: the lines outlive the tracker.
    std::mutex _mutex;
    std::vector<std::string> _lines;
    std::unique_ptr<tracker::LocalTracker> _tracker;
};

}  // namespace testsupport
