#pragma once
// Services of the hub, driven by a handshake answer raised by hand.

#include <gtest/gtest.h>

#include <string_view>

#include "gm/nvx_gm.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/serial/record_json.hpp"
#include "runtime/log/nvx_log.hpp"

namespace gm_test {

class ServiceTest : public ::testing::Test {
protected:
    ServiceTest() { NuvixLog::NvxLog::IsDebugModeOn = true; }
    ~ServiceTest() override { NuvixLog::NvxLog::IsDebugModeOn = false; }

    // The hub's start-up settings, then its services.
    static void createHub(bool persistentProgress = false) {
        NuvixGM::NvxGm{NuvixGM::Models::NvxGmGameSettings("", true, false, persistentProgress)};
    }
    // As the handshake does: merge the server's settings, then raise Initialized.
    static void initialize(std::string_view gameSettingsJson) {
        auto received = platform::fromJson<NuvixGM::Models::NvxGmGameSettings>(gameSettingsJson);
        ASSERT_TRUE(received.has_value());
        NuvixGM::NvxGm::GameSettings().CopyFrom(*received);
        NuvixGM::NvxGm::Initialized().raise(NuvixUtils::JsonValue::Map({{"playerId", 1}}),
                                            NuvixGM::NvxGm::GameSettings());
    }

    platform::ConsoleCapture console;
    platform::Engine engine;
};

}  // namespace gm_test
