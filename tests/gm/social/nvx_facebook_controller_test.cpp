/*
 * Drives the Facebook bridge through whole app launches against a social SDK that records its
 * calls. Each test builds a launch, sets how the SDK will answer, then loads the first scene,
 * which runs the start hooks and with them the bridge's initialization. The recorded calls, the
 * console lines and the stored preferences then show what was sent, in which order and what a
 * later launch will remember. Events reported before the activation are held and go out after it.
 */
#include "gm/social/nvx_facebook_controller.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gm/authorization/nvx_gm_idfa_controller.hpp"
#include "gm/start_hooks.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/prefs/sqlite_preference_store.hpp"
#include "platform/social/recording_social_sdk.hpp"
#include "platform/time/time.hpp"
#include "runtime/log/nvx_log.hpp"
#include "tests/support/client_test.hpp"
#include "tests/support/temp_dir.hpp"

using NuvixFacebook::NvxFacebookController;
using platform::Prefs;
using platform::RecordingSocialSdk;
using platform::SocialSdkCall;

namespace {

using Names = std::vector<std::string>;

// One launch of the app: an engine with the client's start hooks and a recording social SDK.
class Launch {
public:
    // The engine is built first, then the SDK is installed and the hooks are added, so nothing
    // reaches the SDK before loadFirstScene. Scene 0 is registered empty because the load needs a
    // target.
    explicit Launch(std::unique_ptr<platform::PreferenceStore> prefs = nullptr)
        : engine(config(std::move(prefs))) {
        auto owned = std::make_unique<RecordingSocialSdk>();
        sdk = owned.get();
        platform::Social::setSdk(std::move(owned));
        engine.scenes().registerScene(0, "Boot", [] {});
        NuvixGM::AddStartHooks(engine);
    }
    // Runs the start hooks, so SDK behaviour and preset preferences must be in place before this
    // call.
    void loadFirstScene() { engine.loadFirstScene(0); }

    platform::Engine engine;
    // Not owned: the SDK itself was moved into platform::Social, and this pointer only lets tests
    // steer and inspect it.
    RecordingSocialSdk* sdk = nullptr;

private:
    // Static because it runs in the initializer list, before the engine member exists.
    static platform::EngineConfig config(std::unique_ptr<platform::PreferenceStore> prefs) {
        platform::EngineConfig c;
        c.prefs = std::move(prefs);
        return c;
    }
};

class FacebookControllerTest : public ::testing::Test {
protected:
    // Several expected lines carry the [DEBUG] prefix. The flag is global, so the destructor turns
    // it off again for the tests that follow.
    FacebookControllerTest() { NuvixLog::NvxLog::IsDebugModeOn = true; }
    ~FacebookControllerTest() override { NuvixLog::NvxLog::IsDebugModeOn = false; }

    // Console lines of the bridge, in order.
    Names bridgeLines() const {
        // Tests compare the whole list, so an added or reordered bridge message fails them.
        Names lines;
        for (const auto& line : console.lines()) {
            if (line.text.find("[NvxFacebookController]") != std::string::npos) lines.push_back(line.text);
        }
        return lines;
    }

    platform::ConsoleCapture console;
};

TEST_F(FacebookControllerTest, FirstOpenIsHeldBackUntilTheActivation) {
    Launch launch;
    // Keeps init pending until completeInit, leaving a gap in which an early report has to wait.
    launch.sdk->setInitCompletesAtOnce(false);
    launch.loadFirstScene();
    NvxFacebookController::Report("Early");
    EXPECT_EQ(launch.sdk->callNames(), Names{"init"});
    EXPECT_FALSE(NvxFacebookController::IsActivated());
    EXPECT_TRUE(NvxFacebookController::IsFirstSession());
    // The stored flag is already 0 while IsFirstSession stays true: the stored value is for the
    // next launch. The default of -1 tells a missing key from a written 0.
    EXPECT_EQ(Prefs::getInt(NvxFacebookController::IsFirstSessionKey, -1), 0);

    int activations = 0;
    NvxFacebookController::Activated().add([&] { ++activations; });
    ASSERT_TRUE(launch.sdk->completeInit(true));
    NvxFacebookController::Report("Late");
    // FB_FirstOpen precedes the waiting Early, and Late follows directly. The outer parentheses
    // keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(launch.sdk->callNames(),
              (Names{"init", "tracking:true", "activate", "FB_FirstOpen", "Early", "Late"}));
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(NvxFacebookController::IsActivated());
    EXPECT_EQ(bridgeLines(), (Names{"[DEBUG] [NvxFacebookController] [Initialize]: Initializing Facebook SDK",
                                    "[DEBUG] [NvxFacebookController] : Facebook initialize result: True",
                                    "[NvxFacebookController] : Facebook activated",
                                    "[DEBUG] [NvxFacebookController] [Report]: FB_FirstOpen logged",
                                    "[DEBUG] [NvxFacebookController] [Report]: Early logged",
                                    "[DEBUG] [NvxFacebookController] [Report]: Late logged"}));
}

TEST_F(FacebookControllerTest, OncePerInstallAcrossLaunches) {
    testsupport::TempDir dir;
    {
        // The inner scope ends this launch before the second one opens the same directory, so only
        // what was stored carries over.
        Launch first(platform::SqlitePreferenceStore::open(dir.path()));
        first.loadFirstScene();
        NvxFacebookController::ReportFirstLevelCompleted();
        NvxFacebookController::ReportFirstLevelCompleted();  // every level end calls it
        EXPECT_EQ(first.sdk->loggedEvents(), (Names{"FB_FirstOpen", "FB_FirstLevelCompleted"}));
        EXPECT_EQ(Prefs::getInt(NvxFacebookController::FirstLevelCompletedKey), 1);
    }
    {
        Launch second(platform::SqlitePreferenceStore::open(dir.path()));
        second.loadFirstScene();
        NvxFacebookController::ReportFirstLevelCompleted();
        EXPECT_FALSE(NvxFacebookController::IsFirstSession());
        EXPECT_TRUE(NvxFacebookController::IsActivated());
        EXPECT_TRUE(second.sdk->loggedEvents().empty());
        // The SDK is still initialized and activated in each launch; only the two once-per-install
        // events are absent.
        EXPECT_EQ(second.sdk->callNames(), (Names{"init", "tracking:true", "activate"}));
    }
}

TEST_F(FacebookControllerTest, FirstLevelFlagIsSetBeforeTheEventGoesOut) {
    testsupport::TempDir dir;
    {
        Launch first(platform::SqlitePreferenceStore::open(dir.path()));
        // With init pending, the event can only wait in memory and is lost when this launch ends.
        first.sdk->setInitCompletesAtOnce(false);
        first.loadFirstScene();
        NvxFacebookController::ReportFirstLevelCompleted();
        EXPECT_TRUE(first.sdk->loggedEvents().empty());  // the app ends before the activation
    }
    Launch second(platform::SqlitePreferenceStore::open(dir.path()));
    second.loadFirstScene();
    NvxFacebookController::ReportFirstLevelCompleted();
    // The flag was stored at the first report, so a lost event is not sent again: at most once,
    // not at least once. FB_FirstOpen is missing for the same reason.
    EXPECT_TRUE(second.sdk->loggedEvents().empty());
}

TEST_F(FacebookControllerTest, ValueAndParametersArePassedAsGiven) {
    Launch launch;
    // Marks the install as already opened, which keeps FB_FirstOpen out of the calls and the
    // indexes below fixed.
    Prefs::setInt(NvxFacebookController::IsFirstSessionKey, 0);
    launch.loadFirstScene();
    NvxFacebookController::Report("Plain");
    NvxFacebookController::Report(
        "Purchase", 1.99f,
        NvxFacebookController::Parameters{{"item", std::string("wings")}, {"level", std::int64_t{2}}});
    const auto& calls = launch.sdk->calls();
    // Init, tracking and activate take indexes 0 to 2, so the two reports sit at 3 and 4. The
    // assertion stops the test before a short list is indexed.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[3].eventName, "Plain");
    EXPECT_FALSE(calls[3].valueToSum.has_value());
    EXPECT_FALSE(calls[3].parameters.has_value());
    EXPECT_EQ(calls[4].eventName, "Purchase");
    EXPECT_EQ(calls[4].valueToSum, 1.99f);
    ASSERT_TRUE(calls[4].parameters.has_value());
    EXPECT_EQ(*calls[4].parameters,
              (platform::SocialEventParameters{{"item", std::string("wings")}, {"level", std::int64_t{2}}}));
}

TEST_F(FacebookControllerTest, AlreadyInitializedSdkActivatesInsideTheStartHook) {
    Launch launch;
    // No init call is expected now; the activation happens within the hook itself, which is why
    // the "already INITIALIZED" line comes last.
    launch.sdk->setInitialized(true);
    launch.loadFirstScene();
    EXPECT_EQ(launch.sdk->callNames(), (Names{"tracking:true", "activate", "FB_FirstOpen"}));
    EXPECT_EQ(bridgeLines(), (Names{"[NvxFacebookController] : Facebook activated",
                                    "[DEBUG] [NvxFacebookController] [Report]: FB_FirstOpen logged",
                                    "[DEBUG] [NvxFacebookController] [Initialize]: Facebook SDK is already "
                                    "INITIALIZED!"}));
}

TEST_F(FacebookControllerTest, FailedInitializationActivatesNothing) {
    Launch launch;
    launch.sdk->setInitSucceeds(false);
    launch.loadFirstScene();
    NvxFacebookController::Report("Pending");
    // Neither tracking nor activate follows, and the pending event is not sent.
    EXPECT_EQ(launch.sdk->callNames(), Names{"init"});
    EXPECT_FALSE(NvxFacebookController::IsActivated());
    EXPECT_TRUE(console.contains(platform::LogChannel::Error,
                                 "[NvxFacebookController] : Failed to Initialize the Facebook SDK"));
    EXPECT_TRUE(console.contains("Facebook initialize result: False"));
    // The first-session key is written even when init fails, so a later launch on the same store
    // would not count as the first.
    EXPECT_TRUE(Prefs::hasKey(NvxFacebookController::IsFirstSessionKey));
}

TEST_F(FacebookControllerTest, HiddenGameStopsGameTime) {
    Launch launch;
    launch.loadFirstScene();
    // The argument says whether the game is shown: false stops time, true restores the scale to 1.
    ASSERT_TRUE(launch.sdk->hideGame(false));
    EXPECT_EQ(platform::Time::timeScale(), 0.0f);
    ASSERT_TRUE(launch.sdk->hideGame(true));
    EXPECT_EQ(platform::Time::timeScale(), 1.0f);
}

TEST_F(FacebookControllerTest, StartHooksRunOnceAfterTheFirstSceneAuthorizationFirst) {
    Launch launch;
    launch.sdk->setInitCompletesAtOnce(false);
    bool variablesAtInit = false;
    launch.sdk->setOnCall([&](const SocialSdkCall& call) {
        if (call.kind == SocialSdkCall::Kind::Init) {
            // Sampled during the init call, so a non-null value proves that the authorization hook
            // ran before the Facebook one.
            variablesAtInit = NuvixGM::NvxGmIDFAController::IdfaAuthorizationEnabled() != nullptr;
        }
    });
    // Adding the hooks must not run them: before the first scene there are no variables and no SDK
    // calls.
    EXPECT_EQ(NuvixGM::NvxGmIDFAController::IdfaAuthorizationEnabled(), nullptr);
    EXPECT_TRUE(launch.sdk->calls().empty());
    launch.loadFirstScene();
    EXPECT_TRUE(variablesAtInit);
    EXPECT_EQ(launch.sdk->callNames(), Names{"init"});
    launch.sdk->completeInit(true);
    EXPECT_EQ(launch.sdk->callNames(), (Names{"init", "tracking:true", "activate", "FB_FirstOpen"}));
    // A later scene load runs no hook again.
    platform::SceneLoader::loadScene(0);
    launch.engine.stepFrames(2);
    // Confirms that the second load really finished; otherwise the unchanged count of 4 calls
    // would prove nothing.
    EXPECT_EQ(launch.engine.scenes().loadsCompleted(), 2);
    EXPECT_EQ(launch.sdk->calls().size(), 4u);
}

}  // namespace
