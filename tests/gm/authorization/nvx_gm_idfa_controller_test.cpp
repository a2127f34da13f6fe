#include "gm/authorization/nvx_gm_idfa_controller.hpp"

#include <gtest/gtest.h>

#include <string>

#include "gm/initialization_status.hpp"
#include "gm/nvx_gm.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/prefs/prefs.hpp"
#include "runtime/log/nvx_log.hpp"

using NuvixGM::IDFAAuthorizationStatus;
using NuvixGM::InitializationStatus;
using NuvixGM::NvxGm;
using NuvixGM::NvxGmIDFAController;
using platform::Prefs;

namespace {

class IdfaControllerTest : public ::testing::Test {
protected:
    IdfaControllerTest() {
        NuvixLog::NvxLog::IsDebugModeOn = true;
        engine.scenes().registerScene(0, "Boot", [] {});
    }
    ~IdfaControllerTest() override { NuvixLog::NvxLog::IsDebugModeOn = false; }

    // The engine runs the controller's start hook once the first scene is in.
    void start() {
        NvxGmIDFAController::AddStartHook(engine);
        engine.loadFirstScene(0);
    }
    // The remote settings arrive from the store's saved copy, as when offline.
    void remoteSettings(const std::string& json) {
        Prefs::setString("settings", json);
        NvxGm::RemoteSettings();
        NvxGm::SetStatus(InitializationStatus::WaitingToConnectInternet);
    }
    std::size_t iosLines() const { return console.count("Request Authorization is ONLY avaliable in iOS"); }

    platform::ConsoleCapture console;
    platform::Engine engine;
};

TEST_F(IdfaControllerTest, StartHookCreatesTheFourRemoteVariablesWithTheirDefaults) {
    EXPECT_EQ(NvxGmIDFAController::IdfaAuthorizationEnabled(), nullptr);
    start();
    ASSERT_NE(NvxGmIDFAController::IdfaAuthorizationInterval(), nullptr);
    EXPECT_EQ(NvxGmIDFAController::IdfaAuthorizationInterval()->RemoteKey(), "idfaAuthorizationInterval");
    EXPECT_EQ(NvxGmIDFAController::IdfaAuthorizationInterval()->Current(), 3);
    EXPECT_EQ(NvxGmIDFAController::IdfaAuthorizationInitialThreshold()->RemoteKey(),
              "idfaAuthorizationInitialThreshold");
    EXPECT_EQ(NvxGmIDFAController::IdfaAuthorizationInitialThreshold()->Current(), 1);
    EXPECT_EQ(NvxGmIDFAController::IdfaAuthorizationEnabled()->RemoteKey(), "idfaAuthorizationEnabled");
    EXPECT_TRUE(NvxGmIDFAController::IdfaAuthorizationEnabled()->Current());
    EXPECT_EQ(NvxGmIDFAController::IdfaAuthorizationWithCustomUi()->RemoteKey(), "idfaAuthorizationWithCustomUi");
    EXPECT_FALSE(NvxGmIDFAController::IdfaAuthorizationWithCustomUi()->Current());
    // They follow the remote settings.
    remoteSettings(R"({"idfaAuthorizationInterval":9,"idfaAuthorizationWithCustomUi":true})");
    EXPECT_EQ(NvxGmIDFAController::IdfaAuthorizationInterval()->Current(), 9);
    EXPECT_TRUE(NvxGmIDFAController::IdfaAuthorizationWithCustomUi()->Current());
}

TEST_F(IdfaControllerTest, FlowCompletesAtOnceAndTheStatusStaysNotNecessary) {
    start();
    int calls = 0;
    NvxGmIDFAController::TryToInitiateAuthorization(true, true, [&] { ++calls; });
    EXPECT_EQ(calls, 1);  // before returning
    NvxGmIDFAController::TryToInitiateAuthorization();
    NvxGmIDFAController::ExecuteCallback();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(NvxGmIDFAController::IsAuthorizationNeeded());
    EXPECT_EQ(console.count("[DEBUG] [NvxGmIDFAController] : Request Authorization is ONLY avaliable in iOS"), 3u);
    EXPECT_EQ(NvxGmIDFAController::IDFAAuthorizationStatus(), IDFAAuthorizationStatus::NotNecessary);
}

TEST_F(IdfaControllerTest, RequestIsRecordedOncePerInstall) {
    start();
    EXPECT_FALSE(NvxGmIDFAController::IDFAAuthorizationRequested());
    NvxGmIDFAController::RequestAuthorization();
    NvxGmIDFAController::RequestAuthorization(true, true);
    EXPECT_EQ(Prefs::getInt(NvxGmIDFAController::IDFAAuthorizationRequestedKey, -1), 1);
    EXPECT_TRUE(NvxGmIDFAController::IDFAAuthorizationRequested());
    EXPECT_EQ(iosLines(), 1u);
    EXPECT_EQ(NvxGmIDFAController::IDFAAuthorizationStatus(), IDFAAuthorizationStatus::NotNecessary);
    EXPECT_FALSE(NvxGmIDFAController::IDFAAuthorizationInGameInitialShown());
}

TEST_F(IdfaControllerTest, RemoteSwitchOffRecordsNothing) {
    start();
    remoteSettings(R"({"idfaAuthorizationEnabled":false})");
    ASSERT_FALSE(NvxGmIDFAController::IdfaAuthorizationEnabled()->Current());
    NvxGmIDFAController::RequestAuthorization();
    EXPECT_FALSE(Prefs::hasKey(NvxGmIDFAController::IDFAAuthorizationRequestedKey));
    EXPECT_EQ(iosLines(), 0u);
}

TEST_F(IdfaControllerTest, StoredFlagsReadAsTrueOnlyWhenOne) {
    const struct {
        int stored;
        bool read;
    } cases[] = {{1, true}, {0, false}, {2, false}, {-1, false}};
    for (const auto& c : cases) {
        Prefs::setInt(NvxGmIDFAController::IDFAAuthorizationRequestedKey, c.stored);
        Prefs::setInt(NvxGmIDFAController::IDFAAuthorizationInGameInitialShownKey, c.stored);
        EXPECT_EQ(NvxGmIDFAController::IDFAAuthorizationRequested(), c.read) << c.stored;
        EXPECT_EQ(NvxGmIDFAController::IDFAAuthorizationInGameInitialShown(), c.read) << c.stored;
    }
    // Already requested: a request changes nothing.
    Prefs::setInt(NvxGmIDFAController::IDFAAuthorizationRequestedKey, 1);
    NvxGmIDFAController::RequestAuthorization();
    EXPECT_EQ(iosLines(), 0u);
}

}  // namespace
