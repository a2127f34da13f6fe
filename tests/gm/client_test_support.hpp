#pragma once
// Shared ground of the client's tests: a reference tracker on 127.0.0.1 with
// one game, an engine on a virtual clock that trusts the tracker's CA, the
// client's logs switched on and captured, and a log of what happened in
// which frame.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/time/time.hpp"
#include "runtime/log/nvx_log.hpp"
#include "tracker/config.hpp"
#include "tracker/local_tracker.hpp"
#include "tests/support/temp_dir.hpp"

namespace gm_test {

inline constexpr std::int32_t kGameId = 7;
// Characters that need encoding, so a form that mangles the key is noticed.
inline constexpr std::string_view kSecretKey = "gm-s3cret+key&with=odd%chars";

inline tracker::GameConfig testGame() {
    return tracker::defaultGame(kGameId, tracker::SecretKey(kSecretKey));
}

// A tracker of its own on a free port of 127.0.0.1; its lines are kept, not printed.
class TrackerPeer {
public:
    explicit TrackerPeer(tracker::GameConfig game = testGame()) {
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

    // Answers the next `times` handshakes with this body and status instead.
    void answerInitialize(std::string body, int status = 200, int times = -1) {
        tracker::Fault fault;
        fault.body = std::move(body);
        fault.status = status;
        fault.times = times;
        _tracker->faults().set("/initialize", fault);
    }

private:
    testsupport::TempDir _dir;
    // The server logs from its own threads until it stops: the lines outlive the tracker.
    std::mutex _mutex;
    std::vector<std::string> _lines;
    std::unique_ptr<tracker::LocalTracker> _tracker;
};

// "frame text" entries, so tests can say what happened when.
class FrameLog {
public:
    void record(const std::string& what) {
        _entries.push_back(std::to_string(platform::Time::frameCount()) + " " + what);
    }
    const std::vector<std::string>& entries() const { return _entries; }
    void clear() { _entries.clear(); }

private:
    std::vector<std::string> _entries;
};

inline platform::EngineConfig engineConfig(const std::string& caFile, float frameDelta = 0.01f) {
    platform::EngineConfig config;
    config.frameDelta = frameDelta;
    config.http.extraCaFile = caFile;
    return config;
}

// Logs on and captured; the engine is made by each test (after its tracker).
class ClientTest : public ::testing::Test {
protected:
    ClientTest() { NuvixLog::NvxLog::IsDebugModeOn = true; }
    ~ClientTest() override {
        engine.reset();
        NuvixLog::NvxLog::IsDebugModeOn = false;
    }

    void startEngine(platform::EngineConfig config) {
        engine = std::make_unique<platform::Engine>(std::move(config));
    }
    // A tracker first, then an engine that trusts it.
    TrackerPeer& startTrackerAndEngine(tracker::GameConfig game = testGame(), float frameDelta = 0.01f) {
        peer = std::make_unique<TrackerPeer>(std::move(game));
        startEngine(engineConfig(peer->caFile(), frameDelta));
        return *peer;
    }
    void startEngine() { startEngine(engineConfig({})); }

    void step(int frames = 1) { engine->stepFrames(frames); }
    bool stepUntil(const std::function<bool()>& pred, int maxFrames = 3000) {
        return engine->stepUntil(pred, maxFrames);
    }

    // Every console line that contains `text`.
    std::vector<std::string> linesWith(std::string_view text) const {
        std::vector<std::string> found;
        for (const auto& line : console.lines()) {
            if (line.text.find(text) != std::string::npos) found.push_back(line.text);
        }
        return found;
    }

    platform::ConsoleCapture console;
    // The tracker outlives the engine, so no connection of the client is cut from its side.
    std::unique_ptr<TrackerPeer> peer;
    std::unique_ptr<platform::Engine> engine;
    FrameLog log;
};

}  // namespace gm_test
