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
#include "tests/support/frame_log.hpp"
#include "tests/support/tracker_peer.hpp"

namespace services_test {

inline constexpr float kFrameDelta = 1.0f / 16.0f;
inline constexpr int kFramesPerSecond = 16;
inline constexpr std::int32_t kGameId = 7;
// Characters that need encoding, so a form that mangles the key is noticed.
inline constexpr std::string_view kSecretKey = "svc-s3cret+key&odd=%";

inline tracker::GameConfig testGame() {
    return tracker::defaultGame(kGameId, tracker::SecretKey(kSecretKey));
}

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
        peer = std::make_unique<testsupport::TrackerPeer>(std::move(game));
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
    std::unique_ptr<testsupport::TrackerPeer> peer;
    std::unique_ptr<platform::Engine> engine;
    testsupport::FrameLog log;
};

}  // namespace services_test
