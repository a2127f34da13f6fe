#pragma once
// Ground for the progress and reporting tests: a reference tracker of its own
// on 127.0.0.1, an engine on a 1/16 s virtual frame (exact in binary, so 5 s
// is 80 frames) that trusts the tracker's CA, the client's logs on and
// captured, and the hub initialized against the tracker.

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
#include <utility>
#include <vector>

#include "gm/initialization_status.hpp"
#include "gm/nvx_gm.hpp"
#include "gm/nvx_gm_config.hpp"
#include "gm/nvx_gm_game_settings.hpp"
#include "platform/app/device.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/prefs/preference_store.hpp"
#include "platform/time/time.hpp"
#include "runtime/log/nvx_log.hpp"
#include "runtime/routines/coroutine_controller.hpp"
#include "runtime/utils/internet_connection_controller.hpp"
#include "tracker/config.hpp"
#include "tracker/local_tracker.hpp"
#include "tests/support/temp_dir.hpp"

namespace services_test {

inline constexpr float kFrameDelta = 1.0f / 16.0f;
inline constexpr int kFramesPerSecond = 16;
inline constexpr std::int32_t kGameId = 7;
// Characters that need encoding, so a form that mangles the key is noticed.
inline constexpr std::string_view kSecretKey = "svc-s3cret+key&odd=%";

inline tracker::GameConfig testGame() {
    return tracker::defaultGame(kGameId, tracker::SecretKey(kSecretKey));
}

// A tracker on a free port of 127.0.0.1; its log lines are kept, not printed.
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

private:
    std::vector<std::string> _entries;
};

inline NuvixGM::Models::NvxGmGameSettings startupSettings(bool persistentProgress = false) {
    return NuvixGM::Models::NvxGmGameSettings("com.nuvix.skydive", true, false, persistentProgress);
}

using Lines = std::vector<std::string>;

class ServiceTest : public ::testing::Test {
protected:
    ServiceTest() { NuvixLog::NvxLog::IsDebugModeOn = true; }
    ~ServiceTest() override {
        engine.reset();
        NuvixLog::NvxLog::IsDebugModeOn = false;
    }

    // A tracker first, then an engine that trusts it (with the given store, else one in memory).
    void startTrackerAndEngine(tracker::GameConfig game = testGame(),
                               std::unique_ptr<platform::PreferenceStore> prefs = {}) {
        peer = std::make_unique<TrackerPeer>(std::move(game));
        startEngine(std::move(prefs));
    }
    void startEngine(std::unique_ptr<platform::PreferenceStore> prefs = {}) {
        engine.reset();
        platform::EngineConfig config;
        config.frameDelta = kFrameDelta;
        config.http.extraCaFile = peer ? peer->caFile() : std::string();
        config.prefs = std::move(prefs);
        engine = std::make_unique<platform::Engine>(std::move(config));
        platform::Device::setUniqueId("device-1");
        NuvixGM::NvxGm::SetNvxGmTrackerUrl(peer ? peer->baseUrl() : std::string());
        NuvixUtils::InternetConnectionController::Initialize();
    }

    void createHub(bool persistentProgress = false) { NuvixGM::NvxGm{startupSettings(persistentProgress)}; }

    // Starts the handshake and steps until it has an outcome; true when initialized.
    bool initialize() {
        NuvixGM::NvxGm::Initialize(std::make_shared<NuvixGM::NvxGmConfig>(kGameId, std::string(kSecretKey)));
        stepUntil([] {
            const auto status = NuvixGM::NvxGm::Status();
            return status == NuvixGM::InitializationStatus::Initialized ||
                   status == NuvixGM::InitializationStatus::Failed;
        });
        return NuvixGM::NvxGm::IsInitialized();
    }

    void step(int frames = 1) { engine->stepFrames(frames); }
    void stepSeconds(int seconds) { engine->stepFrames(seconds * kFramesPerSecond); }
    bool stepUntil(const std::function<bool()>& pred, int maxFrames = 4000) {
        return engine->stepUntil(pred, maxFrames);
    }
    // Until no routine of the key runs (at most maxFrames).
    bool stepUntilIdle(std::string_view key, int maxFrames = 4000) {
        return stepUntil([key] { return !NuvixCoroutine::CoroutineController::IsCoroutineRunning(key); },
                         maxFrames);
    }

    Lines linesWith(std::string_view text) const {
        Lines found;
        for (const auto& line : console.lines()) {
            if (line.text.find(text) != std::string::npos) found.push_back(line.text);
        }
        return found;
    }
    Lines errors() const {
        Lines found;
        for (const auto& line : console.lines()) {
            if (line.channel == platform::LogChannel::Error) found.push_back(line.text);
        }
        return found;
    }

    platform::ConsoleCapture console;
    // The tracker outlives the engine, so no connection of the client is cut from its side.
    std::unique_ptr<TrackerPeer> peer;
    std::unique_ptr<platform::Engine> engine;
    FrameLog log;
};

}  // namespace services_test
