// The boot scene against a reference tracker on 127.0.0.1: the first launch
// goes to level 1 once the client is initialized; an app too old for the
// tracker's minimum version stays in the boot scene with its update button.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "game/init.hpp"
#include "game/level_flow.hpp"
#include "game/scenes/boot_scene.hpp"
#include "game/scenes/game_scenes.hpp"
#include "gm/nvx_gm.hpp"
#include "gm/nvx_gm_controller_base.hpp"
#include "gm/start_hooks.hpp"
#include "platform/app/application.hpp"
#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/rect_transform.hpp"
#include "tracker/config/config.hpp"
#include "tracker/service/local_tracker.hpp"
#include "tests/support/engine_test.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

constexpr std::int32_t kGameId = 11;
constexpr const char* kSecret = "boot-test-key";

// Boots the game's own scenes against a tracker started for the one test. boot() is called by the
// test body, not by a SetUp, because each test picks the minimum version the tracker announces.
class GameBoot : public testsupport::EngineTest {
protected:
    // The engine is inherited, so left to the default order it would be destroyed after this
    // class's members, and the tracker would vanish under a running client. Resetting the tracker
    // here also ends it before _tmp, which is declared later and would otherwise be destroyed
    // first.
    ~GameBoot() override {
        engine.reset();
        tracker.reset();
    }

    // A tracker for the game (its game settings changed by `adjust`), then the boot scene.
    void boot(double minClientVersion = 1.0) {
        tracker::GameConfig game = tracker::defaultGame(kGameId, tracker::SecretKey(kSecret));
        // The app reports version 1.0 below, so the default minimum of 1.0 lets it pass, while
        // 99.0 makes it too old.
        game.gameSettings["minClientVersion"] = minClientVersion;
        tracker::TrackerConfig config;
        config.games.push_back(std::move(game));
        tracker::ServerOptions options;
        options.log = [](std::string_view) {};
        std::string error;
        tracker = tracker::LocalTracker::start(_dir, std::move(config), std::move(options), &error);
        ASSERT_TRUE(tracker) << error;

        // Set before startEngine(), so that the engine comes up with the CA that signed the
        // tracker's certificate.
        extraCaFile = tracker->caFile().string();
        startEngine();
        platform::Application::setVersion("1.0");
        NuvixGM::NvxGm::SetNvxGmTrackerUrl(tracker->baseUrl());
        skydive::registerGameScenes(*engine, NuvixGM::NvxGmControllerSettings{kGameId, kSecret, {}});
        NuvixGM::AddStartHooks(*engine);
        engine->loadFirstScene(skydive::kBootSceneIndex);
    }
    int scene() const { return engine->scenes().activeSceneIndex(); }
    // By name, inactive ones included.
    platform::SceneObject* findAny(std::string_view name) const {
        // The first match in the world's order wins. The pointer is borrowed from the world and is
        // good only while the object exists.
        for (const auto& object : engine->world().objects()) {
            if (object->name() == name) return object.get();
        }
        return nullptr;
    }

    // Press and release each get a frame of their own, so the engine sees the button go down and
    // then up. The object must have a RectTransform, whose position is where the pointer lands.
    void click(platform::SceneObject& object) {
        const glm::vec2 at = object.getComponent<platform::RectTransform>()->position();
        platform::Input::scripted().press(at);
        engine->step();
        platform::Input::scripted().release(at);
        engine->step();
    }

    std::unique_ptr<tracker::LocalTracker> tracker;

private:
    testsupport::TempDir _tmp;
    // Initialized from _tmp, so it must stay declared after it.
    std::filesystem::path _dir = _tmp.path();
};

TEST_F(GameBoot, FirstLaunchStoresLevelOneAndLoadsItOnceTheClientIsInitialized) {
    boot();
    engine->step();
    EXPECT_EQ(platform::Prefs::getInt(skydive::kCurrentLevelKey), 1)
        << "written on the boot component's first frame";
    // One frame stores the level but does not leave the boot scene; the load comes later, with
    // initialization.
    EXPECT_EQ(scene(), 0);
    ASSERT_TRUE(stepUntil([&] { return scene() == 1; })) << console.joined();
    EXPECT_TRUE(NuvixGM::NvxGmControllerBase::IsInitialized());
    EXPECT_EQ(engine->scenes().loadsCompleted(), 2) << "the boot scene, then level 1, once";
    EXPECT_NE(platform::SceneObject::find(skydive::kControllerObjectName), nullptr)
        << "the controller survives the load";
    // One handshake serves both scenes: loading level 1 does not start another.
    EXPECT_EQ(tracker->server().hits("/initialize"), 1u);
}

TEST_F(GameBoot, AnUpdateRequiredStopsTheBootForGoodAndTheButtonOpensTheStorePage) {
    boot(99.0);
    // The button starts inactive, hence the lookup through findAny().
    platform::SceneObject* button = findAny(skydive::kUpdateButtonName);
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->activeSelf()) << "hidden at start";
    ASSERT_TRUE(stepUntil([&] { return button->activeSelf(); })) << console.joined();
    // Being too old is not a failed handshake: the client still ends up initialized, and it is the
    // boot component that stops.
    EXPECT_TRUE(NuvixGM::NvxGmControllerBase::IsInitialized());
    EXPECT_TRUE(
        platform::SceneObject::find(skydive::kBootObjectName)->getComponent<skydive::Init>()->gameIsStoped);
    // Another 600 frames give a late level load the chance to show up.
    engine->stepFrames(60 * 10);
    EXPECT_EQ(scene(), 0) << "no level is ever loaded";
    EXPECT_EQ(engine->scenes().loadsCompleted(), 1);

    // Showing the button opens nothing by itself; only the click does.
    EXPECT_TRUE(platform::Application::openedUrls().empty());
    click(*button);
    ASSERT_EQ(platform::Application::openedUrls().size(), 1u);
    click(*button);
    EXPECT_EQ(platform::Application::openedUrls().size(), 2u) << "pressing it again opens it again";
    EXPECT_EQ(scene(), 0);
}

}  // namespace
