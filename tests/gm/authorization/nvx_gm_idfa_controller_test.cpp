/*
 * Checks how authorization requests behave where there is no prompt to show: they complete at
 * once, leave a log line and, for a direct request, a stored flag. The fixture loads an empty
 * scene to run the start hooks, which create the remote variables that steer the controller. Tests
 * then feed in settings through the Initialized event, call the controller's static methods and
 * read the outcome from the captured console and the prefs. The controller is static, so what it
 * holds is shared by everything in the process.
 */
#include "gm/authorization/nvx_gm_idfa_controller.hpp"

#include <gtest/gtest.h>

#include <string>

#include "gm/nvx_gm.hpp"
#include "gm/remote_settings/nvx_remote_settings_provider.hpp"
#include "gm/start_hooks.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/prefs/prefs.hpp"
#include "runtime/log/nvx_log.hpp"

using NuvixGM::IDFAAuthorizationStatus;
using NuvixGM::NvxGm;
using NuvixGM::NvxGmIDFAController;
using NuvixUtils::JsonValue;

namespace {

// Each request that gets as far as the platform step logs this text, so counting it counts those
// requests. It has to match the log letter for letter.
constexpr const char* kIosOnly =
    "[DEBUG] [NvxGmIDFAController] : Request Authorization is ONLY avaliable in iOS";

class IdfaTest : public ::testing::Test {
protected:
    IdfaTest() {
        NuvixLog::NvxLog::IsDebugModeOn = true;
        // Hooks have to be added before the first scene loads, because that load runs them.
        NuvixGM::AddStartHooks(engine);
        engine.scenes().registerScene(0, "Boot", [] {});
        engine.loadFirstScene(0);
        // The social bridge asks the authorization at start; these tests count their own questions.
        console.clear();
    }
    // The flag is static and would otherwise stay on for tests that follow.
    ~IdfaTest() override { NuvixLog::NvxLog::IsDebugModeOn = false; }

    // Delivers remote settings the way an initialization answer does. The settings travel as JSON
    // text in a string field, not as a nested object.
    static void receive(const std::string& settingsText) {
        NuvixGM::Models::NvxGmGameSettings settings;
        NvxGm::Initialized().raise(JsonValue::Map({{"playerId", 1}, {"settings", settingsText}}), settings);
    }

    // Declared ahead of the engine, so it is built first and destroyed last and also captures what
    // the engine logs while starting and closing.
    platform::ConsoleCapture console;
    platform::Engine engine;
};

TEST_F(IdfaTest, TheFlowCompletesAtOnceAndRunsItsCallbackOnce) {
    int calls = 0;
    NvxGmIDFAController::TryToInitiateAuthorization(true, true, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    NvxGmIDFAController::TryToInitiateAuthorization();
    EXPECT_EQ(calls, 1);
    // The callback was used up by the first call, so running it again by hand finds nothing to do.
    NvxGmIDFAController::ExecuteCallback();
    EXPECT_EQ(calls, 1);
    // One line for each of the two attempts: this path does not stop at an earlier request, as
    // RequestAuthorization does below.
    EXPECT_EQ(console.count(kIosOnly), 2u);
    EXPECT_FALSE(NvxGmIDFAController::IsAuthorizationNeeded());
}

TEST_F(IdfaTest, StatusIsNotNecessarySoNoOneWaitsForIt) {
    EXPECT_EQ(NvxGmIDFAController::IDFAAuthorizationStatus(), IDFAAuthorizationStatus::NotNecessary);
    // Written as a caller would do it: subscribe only while the answer is open. As the status is
    // NotNecessary, the branch is skipped and the event stays without listeners.
    if (NvxGmIDFAController::IDFAAuthorizationStatus() == IDFAAuthorizationStatus::NotDetermined) {
        NvxGmIDFAController::AuthorizationStatusChanged().add([](IDFAAuthorizationStatus) {});
    }
    EXPECT_TRUE(NvxGmIDFAController::AuthorizationStatusChanged().empty());
}

TEST_F(IdfaTest, ThePromptRequestIsRecordedOncePerInstall) {
    EXPECT_FALSE(NvxGmIDFAController::IDFAAuthorizationRequested());
    NvxGmIDFAController::RequestAuthorization();
    // Different arguments do not reopen the question; the stored flag ends this call before it
    // logs.
    NvxGmIDFAController::RequestAuthorization(true, true);
    EXPECT_TRUE(NvxGmIDFAController::IDFAAuthorizationRequested());
    // Reads the key by its literal name, because renaming it would make existing installs forget
    // that they had asked.
    EXPECT_EQ(platform::Prefs::getInt("idfaAuthorizationRequested", 0), 1);
    EXPECT_EQ(console.count(kIosOnly), 1u);
    // The in-game flag is stored separately, and a request leaves it alone.
    EXPECT_FALSE(NvxGmIDFAController::IDFAAuthorizationInGameInitialShown());
}

TEST_F(IdfaTest, TheRemoteSwitchCanTurnTheRequestOff) {
    // The two literals join into one JSON text. The switch is what matters here; the other values
    // equal the defaults.
    receive(R"({"idfaAuthorizationEnabled":false,"idfaAuthorizationInterval":3,)"
            R"("idfaAuthorizationInitialThreshold":1,"idfaAuthorizationWithCustomUi":false})");
    NvxGmIDFAController::RequestAuthorization();
    // A request that was switched off leaves no record, so it does not count as the one request of
    // this install.
    EXPECT_FALSE(platform::Prefs::hasKey("idfaAuthorizationRequested"));
    EXPECT_FALSE(console.contains(kIosOnly));
}

TEST_F(IdfaTest, TheStartHookDeclaresTheFourRemoteVariables) {
    // With empty settings, each declared variable reports its key as missing, which reveals what
    // the hook registered.
    receive("{}");
    for (const char* key : {"idfaAuthorizationInterval", "idfaAuthorizationInitialThreshold",
                            "idfaAuthorizationEnabled", "idfaAuthorizationWithCustomUi"}) {
        EXPECT_TRUE(console.contains("Key: '" + std::string(key) + "' does not exist in QelRemoteSettings."))
            << key;
    }
}

TEST_F(IdfaTest, TheRemoteVariablesExistFromTheStartHookWithTheirDefaults) {
    ASSERT_NE(NvxGmIDFAController::IdfaAuthorizationInterval(), nullptr);
    EXPECT_EQ(NvxGmIDFAController::IdfaAuthorizationInterval()->RemoteKey(), "idfaAuthorizationInterval");
    EXPECT_EQ(NvxGmIDFAController::IdfaAuthorizationInterval()->Current(), 3);
    EXPECT_EQ(NvxGmIDFAController::IdfaAuthorizationInitialThreshold()->RemoteKey(),
              "idfaAuthorizationInitialThreshold");
    EXPECT_EQ(NvxGmIDFAController::IdfaAuthorizationInitialThreshold()->Current(), 1);
    EXPECT_EQ(NvxGmIDFAController::IdfaAuthorizationEnabled()->RemoteKey(), "idfaAuthorizationEnabled");
    EXPECT_TRUE(NvxGmIDFAController::IdfaAuthorizationEnabled()->Current());
    EXPECT_EQ(NvxGmIDFAController::IdfaAuthorizationWithCustomUi()->RemoteKey(),
              "idfaAuthorizationWithCustomUi");
    EXPECT_FALSE(NvxGmIDFAController::IdfaAuthorizationWithCustomUi()->Current());
    // Values arrive in the variables that already exist, so the getters show them without another
    // start.
    receive(R"({"idfaAuthorizationInterval":9,"idfaAuthorizationWithCustomUi":true})");
    EXPECT_EQ(NvxGmIDFAController::IdfaAuthorizationInterval()->Current(), 9);
    EXPECT_TRUE(NvxGmIDFAController::IdfaAuthorizationWithCustomUi()->Current());

    // Constructing an engine clears the variables, so the getters return null until its own hooks
    // have run.
    platform::Engine fresh;  // no first scene yet, so no hook has run
    EXPECT_EQ(NvxGmIDFAController::IdfaAuthorizationEnabled(), nullptr);
}

// The flags are compared with 1, not tested for being non-zero, so 2 and -1 read as false.
TEST_F(IdfaTest, StoredFlagsReadAsTrueOnlyWhenOne) {
    const struct {
        int stored;
        bool read;
    } cases[] = {{1, true}, {0, false}, {2, false}, {-1, false}};
    for (const auto& c : cases) {
        platform::Prefs::setInt(NvxGmIDFAController::IDFAAuthorizationRequestedKey, c.stored);
        platform::Prefs::setInt(NvxGmIDFAController::IDFAAuthorizationInGameInitialShownKey, c.stored);
        EXPECT_EQ(NvxGmIDFAController::IDFAAuthorizationRequested(), c.read) << c.stored;
        EXPECT_EQ(NvxGmIDFAController::IDFAAuthorizationInGameInitialShown(), c.read) << c.stored;
    }
    // Already requested: a request asks nothing.
    platform::Prefs::setInt(NvxGmIDFAController::IDFAAuthorizationRequestedKey, 1);
    NvxGmIDFAController::RequestAuthorization();
    EXPECT_FALSE(console.contains(kIosOnly));
}

}  // namespace
