/*
 * Drives the game's controller through a whole client run: creation in a boot scene, handshake
 * with a local tracker, version check, pause and focus handling, and resolution changes. The
 * fixture subscribes to the controller's events and logs each with its frame number, so tests
 * compare both order and timing. Online tests need a fixed sequence: tracker, then engine, then
 * tracker address and any application values, and only then the boot. Tests that loop over cases
 * tear down the engine before the tracker and build both anew.
 */
#include "gm/nvx_gm_controller_base.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gm/nvx_gm.hpp"
#include "gm/nvx_gm_controller.hpp"
#include "gm/remote_settings/nvx_remote_settings_provider.hpp"
#include "gm/services/nvx_gm_live_tune.hpp"
#include "platform/app/application.hpp"
#include "platform/app/screen.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/scene/scene_loader.hpp"
#include "platform/scene/scene_object.hpp"
#include "tests/support/client_test.hpp"

using NuvixGames::NvxGmController;
using NuvixGM::InitializationStatus;
using NuvixGM::NvxGm;
using NuvixGM::NvxGmControllerBase;
using NuvixGM::NvxGmControllerSettings;
using platform::Application;
using platform::Prefs;
using platform::SceneObject;

namespace {

using testsupport::Lines;

class ControllerTest : public testsupport::ClientTest {
protected:
    // The boot scene with the controller; it is created at once (frame 0).
    NvxGmController& boot(NvxGmControllerSettings settings) {
        // The settings are captured by value because the scene function runs later, and runs again
        // when a test reloads the boot scene.
        engine->scenes().registerScene(
            0, "Boot", [settings] { SceneObject::create("NvxGm").addComponent<NvxGmController>(settings); });
        // Subscribed before the scene loads, so nothing raised from creation onwards is missed.
        watch();
        engine->loadFirstScene(0);
        NvxGmController* controller = SceneObject::find("NvxGm")->getComponent<NvxGmController>();
        return *controller;
    }
    // A booted client against the local tracker, stepped until it is initialized.
    NvxGmController& bootOnline(tracker::GameConfig game = testsupport::testGame()) {
        startTrackerAndEngine(std::move(game));
        return bootClient();
    }
    // The same on a tracker and engine that are running already.
    NvxGmController& bootClient() {
        // The address must be set before the boot, as the handshake starts in the controller's
        // first frame.
        NvxGm::SetNvxGmTrackerUrl(peer->baseUrl());
        NvxGmController& controller = boot({testsupport::kGameId, std::string(testsupport::kSecretKey), {}});
        EXPECT_TRUE(stepUntil([] { return NvxGmControllerBase::IsInitialized(); }));
        return controller;
    }
    void watch() {
        NvxGmControllerBase::Initialized().add([this] { log.record("controller Initialized"); });
        NvxGmControllerBase::PauseStateChanged().add(
            [this](bool paused) { log.record(std::string("pause ") + (paused ? "true" : "false")); });
        NvxGmControllerBase::FocusStateChanged().add(
            [this](bool focus) { log.record(std::string("focus ") + (focus ? "true" : "false")); });
        NvxGmControllerBase::ApplicationQuit().add([this] { log.record("quit"); });
        NvxGmControllerBase::UpdateRequired().add([this] { log.record("UpdateRequired"); });
        NvxGmControllerBase::ResolutionChanged().add([this](int w, int h) {
            log.record("resolution " + std::to_string(w) + "x" + std::to_string(h));
        });
    }
};

// Two things are kept apart here: events stay silent until one fixed step has passed, but a pause
// notes the last activity as soon as a configuration exists.
TEST_F(ControllerTest, PauseAndFocusAreSilentDuringTheFirstFixedStep) {
    startEngine();  // frames of 0.01 s, fixed step 0.02 s
    boot({});
    engine->sendPause(true);  // frame 0: no configuration yet
    EXPECT_FALSE(Prefs::hasKey("gmLastActiveAt"));
    step();
    engine->sendPause(true);  // frame 1: the configuration exists, the window is still open
    EXPECT_TRUE(Prefs::hasKey("gmLastActiveAt"));
    // Neither the pause nor this loss of focus may have raised an event, yet the log lines counted
    // below show that the calls did arrive.
    engine->sendFocus(false);
    EXPECT_TRUE(log.entries().empty());
    EXPECT_EQ(console.count("[DEBUG] [NvxGmController] : On first frame. Will not fire Pause event."), 2u);
    EXPECT_EQ(console.count("[DEBUG] [NvxGmController] : On first frame. Will not fire Focus event."), 1u);
    EXPECT_EQ(console.count("[DEBUG] [NvxGmController] : OnApplicationPause: True"), 2u);
    step();  // frame 2: 0.02 s have passed
    EXPECT_TRUE(console.contains("[DEBUG] [NvxGmController] : First frame finished!"));
    // Cleared so the next check sees only what the resume does: returning from a pause records no
    // activity, while going into one does.
    Prefs::deleteKey("gmLastActiveAt");
    engine->sendPause(false);
    EXPECT_FALSE(Prefs::hasKey("gmLastActiveAt"));
    engine->sendFocus(true);
    engine->sendPause(true);
    EXPECT_TRUE(Prefs::hasKey("gmLastActiveAt"));
    EXPECT_EQ(log.entries(), (Lines{"2 pause false", "2 focus true", "2 pause true"}));
}

TEST_F(ControllerTest, QuitRecordsTheLastActivity) {
    startEngine();
    boot({});
    // One frame is enough for the configuration to exist. It leaves the first fixed step
    // unfinished, and still the quit event is raised: the silence covers only pause and focus.
    step();
    engine->sendQuit();
    EXPECT_TRUE(Prefs::hasKey("gmLastActiveAt"));
    EXPECT_EQ(log.entries(), Lines{"1 quit"});
}

// With a game id of 0 the handshake never begins, so a hundred frames leave the status at
// NotStarted.
TEST_F(ControllerTest, WithoutTheHubTheClientStaysUninitialized) {
    startEngine();
    NvxGmController& controller = boot({});  // game id 0
    step(100);
    EXPECT_FALSE(NvxGmControllerBase::IsInitialized());
    EXPECT_EQ(NvxGm::Status(), InitializationStatus::NotStarted);
    EXPECT_TRUE(console.contains("[NvxGm] : Please change default gameId to a valid value!"));
    // Before initialization the answer is neither yes nor no: the optional is empty and an error
    // is logged.
    EXPECT_EQ(controller.IsUpdateRequired(), std::nullopt);
    EXPECT_TRUE(console.contains(platform::LogChannel::Error,
                                 "[NvxGmController] : Nuvix GM is not initialized yet!"));
    bool ran = false;
    NvxGmControllerBase::DoAfterInitialized([&] { ran = true; });
    // The action is held back, not run early with nothing ready.
    EXPECT_FALSE(ran);
}

TEST_F(ControllerTest, CreationKeepsTheObjectAndCreatesTheHubOnce) {
    startEngine();
    boot({});
    EXPECT_TRUE(SceneObject::find("NvxGm")->survivesSceneLoad());
    EXPECT_NE(NvxGm::Reporting(), nullptr);
    EXPECT_NE(NvxGm::LiveTune(), nullptr);
    EXPECT_NE(NvxGm::PlayerProgress(), nullptr);
    // Desktop: no store identifier; the editor record's flags pass through.
    EXPECT_EQ(NvxGm::GameSettings().AppStoreId(), "");
    EXPECT_TRUE(NvxGm::GameSettings().LegacyMarketingEnabled());
    // A second controller from another scene stands for a scene that carries its own copy.
    engine->scenes().registerScene(1, "Again", [] {
        SceneObject::create("Second").addComponent<NvxGmController>(NvxGmControllerSettings{});
    });
    platform::SceneLoader::loadScene(1);
    step();
    // After the load and one frame the newcomer is gone, while the first object remains because it
    // survives scene loads.
    EXPECT_EQ(SceneObject::find("Second"), nullptr);
    EXPECT_NE(SceneObject::find("NvxGm"), nullptr);
    EXPECT_FALSE(console.contains("Already created!"));
}

TEST_F(ControllerTest, StoreIdentifierByPlatform) {
    const struct {
        platform::RuntimePlatform platform;
        const char* appStoreId;
    } cases[] = {
        {platform::RuntimePlatform::Android, "com.studio.skydive"},
        {platform::RuntimePlatform::WindowsEditor, "com.studio.skydive"},
        {platform::RuntimePlatform::IPhonePlayer, "1234567890"},
        {platform::RuntimePlatform::LinuxPlayer, ""},
    };
    for (const auto& c : cases) {
        // Each row starts over with an engine of its own, and platform and identifier are set
        // before the boot so that creation already sees them.
        engine.reset();
        startEngine();
        Application::setPlatform(c.platform);
        Application::setIdentifier("com.studio.skydive");
        NvxGmControllerSettings settings;
        // This id is used on iOS only; Android and the editor take the application identifier, and
        // the Linux player gets an empty text.
        settings.gameSettings.AppStoreId = "1234567890";
        settings.gameSettings.PersistentProgressEnabled = true;
        boot(settings);
        EXPECT_EQ(NvxGm::GameSettings().AppStoreId(), c.appStoreId) << platform::toString(c.platform);
        EXPECT_TRUE(NvxGm::GameSettings().PersistentProgressEnabled);
    }
}

TEST_F(ControllerTest, StartUpRunsInTheOrderOfTheHandshake) {
    startTrackerAndEngine();
    NvxGm::SetNvxGmTrackerUrl(peer->baseUrl());
    // Added before the boot because Initializing is already announced in frame 1.
    NvxGm::StatusChanged().add([this](InitializationStatus status) {
        log.record(std::string("status ") + NuvixGM::ToString(status));
    });
    NvxGmController& controller = boot({testsupport::kGameId, std::string(testsupport::kSecretKey), {}});
    // The store is fetched after the boot, which creates the client, and its handlers are added
    // before the first step, ahead of the handshake.
    auto& store = NvxGm::RemoteSettings();
    store.RemoteSettingsReceived.add(
        [this](bool ok) { log.record(std::string("store received ") + (ok ? "true" : "false")); });
    store.Initialized.add(
        [this](bool ok) { log.record(std::string("store Initialized ") + (ok ? "true" : "false")); });
    NvxGm::DoAfterInitialized([this] { log.record("hub action"); });
    ASSERT_TRUE(stepUntil([] { return NvxGmControllerBase::IsInitialized(); }));

    // The helpers below index into the log, so the count is asserted first.
    ASSERT_EQ(log.entries().size(), 6u);
    // An entry reads like "40 hub action": stoi takes the leading number and stops at the space,
    // and the other helper takes the rest.
    const auto frameOf = [&](std::size_t i) { return std::stoi(log.entries()[i]); };
    const auto what = [&](std::size_t i) { return log.entries()[i].substr(log.entries()[i].find(' ') + 1); };
    const Lines expected{"status Initializing", "store received true",    "hub action",
                         "status Initialized",  "store Initialized true", "controller Initialized"};
    // The queued action runs before the status Initialized is announced, and the controller
    // reports last, once the store is ready. If the answer came in frame 40, the middle three
    // entries would carry 40 and the last two 43.
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(what(i), expected[i]) << i;
    EXPECT_EQ(frameOf(0), 1);           // the controller's first frame
    EXPECT_EQ(frameOf(1), frameOf(3));  // all within the handshake's answer
    EXPECT_EQ(frameOf(4),
              frameOf(1) + 3);  // a keyed wait of one fixed step (2 frames) after the signal
    EXPECT_EQ(frameOf(5), frameOf(4));
    EXPECT_TRUE(controller.IsInitialized());
}

TEST_F(ControllerTest, DoAfterInitializedRunsAtOnceWhenReady) {
    bootOnline();
    bool ran = false;
    // No frame is stepped before the check, so the action must run inside this very call.
    NvxGmControllerBase::DoAfterInitialized([&] { ran = true; });
    EXPECT_TRUE(ran);
}

// The minimum travels as a number in the tracker's settings, the application's version as text.
// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct VersionCase {
    const char* name;
    double minClientVersion;
    const char* appVersion;
    bool required;
};

class UpdateRequiredTest : public ControllerTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(UpdateRequiredTest, ComparesTheVersionOnceAfterInitialization) {
    const VersionCase& c = GetParam();
    tracker::GameConfig game = testsupport::testGame();
    // Changed before the tracker starts, because the game is moved into it.
    game.gameSettings["minClientVersion"] = c.minClientVersion;
    startTrackerAndEngine(std::move(game));
    NvxGm::SetNvxGmTrackerUrl(peer->baseUrl());
    Application::setVersion(c.appVersion);
    NvxGmController& controller = boot({testsupport::kGameId, std::string(testsupport::kSecretKey), {}});
    ASSERT_TRUE(stepUntil([] { return NvxGmControllerBase::IsInitialized(); }));
    // A hundred frames more would bring out a second check or a repeated event.
    step(100);
    // The frame of initialization is not known beforehand, so the expected list borrows it from
    // the log's first entry; the text of that entry is checked separately below. UpdateRequired
    // must then follow in the same frame.
    Lines expected{log.entries().front()};
    if (c.required)
        expected.push_back(log.entries().front().substr(0, log.entries().front().find(' ')) +
                           " UpdateRequired");
    EXPECT_EQ(log.entries(), expected);
    EXPECT_EQ(log.entries().front().substr(log.entries().front().find(' ') + 1), "controller Initialized");
    EXPECT_EQ(console.count("Min Client Version requirement does NOT satisfied!"), c.required ? 1u : 0u);
    EXPECT_EQ(controller.IsUpdateRequired(), c.required);
}

// An equal version is enough. Versions compare as decimals, so 1.12 passes a minimum of 1.1, while
// 1.10 reads as 1.1 and falls short of 1.9.
INSTANTIATE_TEST_SUITE_P(
    Versions, UpdateRequiredTest,
    ::testing::Values(VersionCase{"older", 1.2, "1.1", true}, VersionCase{"equal", 1.1, "1.1", false},
                      VersionCase{"newer", 1.1, "1.12", false}, VersionCase{"tenIsOne", 1.9, "1.10", true}),
    [](const ::testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

TEST_F(ControllerTest, VersionLinesUseTheGeneralFormat) {
    startTrackerAndEngine();
    // Set between starting the engine and booting the client, so the version check after the
    // handshake sees it; bootOnline would leave no room for this.
    Application::setVersion("1.12");
    bootClient();
    EXPECT_TRUE(console.contains("[DEBUG] [NvxGmController] : ClientVersion: 1.12"));
    EXPECT_TRUE(console.contains("[DEBUG] [NvxGmController] : MinClientVersion: 1"));
}

TEST_F(ControllerTest, TheRemoteSwitchDecidesOnTheAuthorizationFlow) {
    for (const bool enabled : {true, false}) {
        // The engine goes before the tracker, so the client is never left talking to a stopped
        // server.
        engine.reset();
        peer.reset();
        // Without this the line logged in the enabled round would still be found in the disabled
        // one.
        console.clear();
        tracker::GameConfig game = testsupport::testGame();
        game.remoteSettings["idfaAuthenticationOnInitialize"] = enabled;
        NvxGmController& controller = bootOnline(std::move(game));
        EXPECT_EQ(static_cast<bool>(controller.IdfaAuthenticationOnInitialize()), enabled);
        EXPECT_EQ(console.contains("Request Authorization is ONLY avaliable in iOS"), enabled) << enabled;
    }
}

// A quality setting and the screen size expected after it is applied.
struct QualityCase {
    int qualitySetting;
    int width;
    int height;
};

// The sizes fit a multiplier of 0.5 + (setting - 1) / 18: 1 gives 0.5, 10 gives 1, and 5 gives
// 13/18, which turns 1080x2340 into 780x1690. Going from 1 back to 10 shows that scaling starts
// from the size at start; from the current size it would stay at 540x1170.
TEST_F(ControllerTest, QualitySettingsScaleTheResolutionFromTheSizeAtStart) {
    const struct {
        int width;
        int height;
        std::vector<QualityCase> qualities;
    } screens[] = {
        {1080, 2340, {{1, 540, 1170}, {10, 1080, 2340}, {5, 780, 1690}, {10, 1080, 2340}}},
        {1081, 2341, {{1, 540, 1170}}},  // 540.5 and 1170.5 go to the even neighbours
    };
    for (const auto& screen : screens) {
        engine.reset();
        peer.reset();
        log.clear();
        startTrackerAndEngine();
        // The size must be set before the boot, as the client remembers it as the starting size,
        // which the two asserts below confirm.
        platform::Screen::setCurrentResolution({screen.width, screen.height, 60});
        NvxGm::SetNvxGmTrackerUrl(peer->baseUrl());
        boot({testsupport::kGameId, std::string(testsupport::kSecretKey), {}});
        ASSERT_TRUE(stepUntil([] { return NvxGmControllerBase::IsInitialized(); }));
        ASSERT_EQ(NvxGm::LiveTune()->InitialWidth(), screen.width);
        ASSERT_EQ(NvxGm::LiveTune()->InitialHeight(), screen.height);
        for (const QualityCase& q : screen.qualities) {
            log.clear();
            console.clear();
            // Raising the event by hand applies a setting without changing the tracker's answer.
            NvxGm::LiveTune()->QualitySettingsApplied.raise(q.qualitySetting);
            const std::string size = std::to_string(q.width) + "x" + std::to_string(q.height);
            EXPECT_EQ(platform::Screen::width(), q.width) << q.qualitySetting;
            EXPECT_EQ(platform::Screen::height(), q.height) << q.qualitySetting;
            EXPECT_TRUE(platform::Screen::fullScreen());
            // Change is measured against the starting size, not the size just before: going from 1
            // back to 10 resizes the screen from 540x1170 to 1080x2340 and still raises no event.
            const bool changed = q.width != screen.width || q.height != screen.height;
            EXPECT_EQ(log.entries().size(), changed ? 1u : 0u) << q.qualitySetting;
            if (changed && !log.entries().empty()) {
                EXPECT_EQ(log.entries()[0].substr(log.entries()[0].find(' ') + 1), "resolution " + size);
            }
            // This line is logged for each setting, unlike the one below it, which needs a real
            // difference.
            EXPECT_TRUE(console.contains("[DEBUG] [NvxGmController] : Resolution is set. W: " +
                                         std::to_string(q.width) + ", H: " + std::to_string(q.height)));
            EXPECT_EQ(console.contains("[DEBUG] [NvxGmController] : Resolution is changed!"), changed);
        }
    }
    // The console was last cleared before the final setting of the second screen, so this line
    // comes from that one, a 1.
    EXPECT_TRUE(console.contains(
        "[DEBUG] [NvxGmController] [ApplyQualitySettings]: QualitySetting: 1\nMultiplier: 0.5"));
}

// A second controller while the first is still retrying its handshake: the boot scene
// loaded again with the same settings, or one made with the defaults (game id 0).
TEST_F(ControllerTest, ADuplicateTakesNoPartInARetryingHandshake) {
    const struct {
        const char* name;
        bool reloadBootScene;
    } cases[] = {{"boot scene again", true}, {"default controller", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.reset();
        peer.reset();
        startTrackerAndEngine();
        NvxGm::SetNvxGmTrackerUrl(peer->baseUrl());
        // Only the first handshake is answered with a 500; the retry reaches the tracker's normal
        // answer.
        peer->answer("/initialize", "busy", 500, 1);
        boot({testsupport::kGameId, std::string(testsupport::kSecretKey), {}});
        ASSERT_TRUE(stepUntil([] { return NvxGm::Status() == InitializationStatus::Failed; }));
        // The pointer is kept to compare identity later. A replaced configuration would also give
        // itself away by its first-session flag, since the first one has already stored that the
        // first run is over.
        NuvixGM::NvxGmConfig* config = NvxGm::Config();
        ASSERT_NE(config, nullptr);
        EXPECT_TRUE(config->IsFirstSession());

        if (c.reloadBootScene) {
            // The first controller survives this load, so the scene function makes a second one
            // with the same settings and the same object name.
            platform::SceneLoader::loadScene(0);
        } else {
            SceneObject::create("Second").addComponent<NvxGmController>(NvxGmControllerSettings{});
        }
        // Ten frames let the duplicate go through its start and removal, yet are too few for the
        // retry to fall due.
        step(10);
        EXPECT_EQ(NvxGm::Config(), config);
        EXPECT_TRUE(NvxGm::Config()->IsFirstSession());
        EXPECT_EQ(NvxGm::Status(), InitializationStatus::Failed);  // the retry is not due yet
        EXPECT_EQ(peer->hits("/initialize"), 1u);
        // A default controller that took part would have its game id of 0 rejected with this line.
        EXPECT_FALSE(console.contains("Please change default gameId"));

        ASSERT_TRUE(stepUntil([] { return NvxGm::IsInitialized(); }, 3000));
        EXPECT_EQ(NvxGm::Config(), config);
        EXPECT_TRUE(config->IsFirstSession());
        // One failed handshake and one retry; a third request would mean that the duplicate had
        // sent its own.
        EXPECT_EQ(peer->hits("/initialize"), 2u);
        // Components are counted across the world instead of looked up by name, because the
        // reloaded object shares the first one's name and a lookup could not tell one from two.
        int controllers = 0;
        for (const auto& object : engine->world().objects()) {
            if (object->getComponent<NvxGmController>()) ++controllers;
        }
        EXPECT_EQ(controllers, 1);
        // Keeps this round's lines from being found by the next round's check.
        console.clear();
    }
}

}  // namespace
