#pragma once
// Ground for the tuner's tests: frame rates come from the virtual clock (a
// frame delta whose reading is exactly the wanted rate), and a client is the
// real controller in a boot scene talking to a local tracker.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "gm/nvx_gm.hpp"
#include "gm/nvx_gm_controller.hpp"
#include "gm/services/nvx_gm_live_tune.hpp"
#include "platform/app/device.hpp"
#include "platform/scene/scene_object.hpp"
#include "tests/support/client_test.hpp"

namespace NuvixGM {
inline void PrintTo(LiveTuneSource source, std::ostream* out) {
    *out << (source == LiveTuneSource::None     ? "None"
             : source == LiveTuneSource::Remote ? "Remote"
                                                : "Runtime");
}
}  // namespace NuvixGM

namespace testsupport {

// A frame delta whose reading, 1 / delta in single precision, is exactly `fps`.
inline float frameDeltaFor(float fps) {
    float delta = 1.0f / fps;
    for (int i = 0; i < 16 && 1.0f / delta != fps; ++i) {
        delta = std::nextafter(delta, 1.0f / delta > fps ? 1.0f : 0.0f);
    }
    if (1.0f / delta != fps) ADD_FAILURE() << "no frame delta reads as " << fps << " fps";
    return delta;
}

class LiveTuneClientTest : public testsupport::ClientTest {
protected:
    // A tracker for the test game with `qualitySetting` in its handshake answer
    // (none: no such member), an engine at `fps`, and the controller created;
    // `beforeController` runs in between (stored values, screen size).
    void startClient(std::optional<int> qualitySetting, float fps,
                     const std::function<void()>& beforeController = {}) {
        tracker::GameConfig game = testsupport::testGame();
        game.qualitySetting = qualitySetting;
        // A case of a loop: the old client goes before its tracker, its records with it.
        engine.reset();
        applied.clear();
        completed.clear();
        frameDelta = frameDeltaFor(fps);
        startTrackerAndEngine(std::move(game));
        platform::Device::setModel("Model X");
        platform::Device::setOperatingSystem("OS Y");
        NuvixGM::NvxGm::SetNvxGmTrackerUrl(peer->baseUrl());
        if (beforeController) beforeController();
        NuvixGM::NvxGmControllerSettings settings;
        settings.gameId = testsupport::kGameId;
        settings.secretKey = std::string(testsupport::kSecretKey);
        platform::SceneObject::create("NvxGm").addComponent<NuvixGames::NvxGmController>(std::move(settings));
        ASSERT_NE(NuvixGM::NvxGm::LiveTune(), nullptr);
        tune().QualitySettingsApplied.add([this](int setting) { applied.push_back(setting); });
        tune().TuningCompleted.add([this](int setting, int fps, NuvixGM::LiveTuneSource source) {
            completed.emplace_back(setting, fps, source);
        });
    }

    NuvixGM::NvxGmLiveTune& tune() { return *NuvixGM::NvxGm::LiveTune(); }
    void setFps(float fps) { engine->setFrameDelta(frameDeltaFor(fps)); }

    // Until the start-up work has applied a setting or measured once.
    bool startedUp() {
        return stepUntil([this] {
            return tune().IsConfigApplied() || !tune().Samples().empty() || tune().IsTuningCompleted;
        });
    }
    // A snapshot of `seconds` at `fps`, stepped until it is waiting for a decision.
    bool snapshot(int seconds, float fps) {
        setFps(fps);
        tune().TakeSnapshot(seconds);
        return stepUntil([this] { return tune().IsWaitingForApplyResult(); });
    }

    std::vector<int> applied;  // every QualitySettingsApplied, in order
    std::vector<std::tuple<int, int, NuvixGM::LiveTuneSource>> completed;
};

}  // namespace testsupport
