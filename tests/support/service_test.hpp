#pragma once
// The services' fixture: the client's fixture on a 1/16 s frame (exact in
// binary, so 5 s is 80 frames), every engine pointed at the tracker, and the
// hub created and initialized against the tracker or by a handshake answer
// raised by hand.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "gm/initialization_status.hpp"
#include "gm/nvx_gm.hpp"
#include "gm/nvx_gm_config.hpp"
#include "gm/nvx_gm_game_settings.hpp"
#include "platform/app/device.hpp"
#include "platform/serial/record_json.hpp"
#include "runtime/routines/coroutine_controller.hpp"
#include "runtime/utils/internet_connection_controller.hpp"
#include "tests/support/client_test.hpp"

namespace testsupport {

inline NuvixGM::Models::NvxGmGameSettings startupSettings(bool persistentProgress = false) {
    return NuvixGM::Models::NvxGmGameSettings("com.nuvix.skydive", true, false, persistentProgress);
}

class ServiceTest : public ClientTest {
protected:
    static constexpr int kFramesPerSecond = 16;
    ServiceTest() : ClientTest(1.0f / kFramesPerSecond) {}

    void onEngineStarted() override {
        platform::Device::setUniqueId("device-1");
        NuvixGM::NvxGm::SetNvxGmTrackerUrl(peer ? peer->baseUrl() : std::string());
        NuvixUtils::InternetConnectionController::Initialize();
    }

    static void createHub(bool persistentProgress = false) {
        NuvixGM::NvxGm{startupSettings(persistentProgress)};
    }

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
    // As the handshake does, without a tracker: merge the server's settings, then raise Initialized.
    static void initializeWith(std::string_view gameSettingsJson) {
        auto received = platform::fromJson<NuvixGM::Models::NvxGmGameSettings>(gameSettingsJson);
        ASSERT_TRUE(received.has_value());
        NuvixGM::NvxGm::GameSettings().CopyFrom(*received);
        NuvixGM::NvxGm::Initialized().raise(NuvixUtils::JsonValue::Map({{"playerId", 1}}),
                                            NuvixGM::NvxGm::GameSettings());
    }

    // Until no routine of the key runs (at most maxFrames).
    bool stepUntilIdle(std::string_view key, int maxFrames = 4000) {
        return stepUntil([key] { return !NuvixCoroutine::CoroutineController::IsCoroutineRunning(key); },
                         maxFrames);
    }
};

}  // namespace testsupport
