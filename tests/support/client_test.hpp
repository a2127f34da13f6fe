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
#include "tests/support/frame_log.hpp"
#include "tests/support/tracker_peer.hpp"

namespace gm_test {

inline constexpr std::int32_t kGameId = 7;
// Characters that need encoding, so a form that mangles the key is noticed.
inline constexpr std::string_view kSecretKey = "gm-s3cret+key&with=odd%chars";

inline tracker::GameConfig testGame() {
    return tracker::defaultGame(kGameId, tracker::SecretKey(kSecretKey));
}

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
    testsupport::TrackerPeer& startTrackerAndEngine(tracker::GameConfig game = testGame(),
                                                    float frameDelta = 0.01f) {
        peer = std::make_unique<testsupport::TrackerPeer>(std::move(game));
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
    std::unique_ptr<testsupport::TrackerPeer> peer;
    std::unique_ptr<platform::Engine> engine;
    testsupport::FrameLog log;
};

}  // namespace gm_test
