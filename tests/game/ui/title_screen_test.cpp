// The title screen after the boot screen: a player at a window starts the game
// with Play; a scripted run never sees it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "game/level_flow.hpp"
#include "game/session.hpp"
#include "game/sound/game_sounds.hpp"
#include "game/ui/screen_flow.hpp"
#include "gm/nvx_gm_controller_base.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/ui/text.hpp"
#include "tests/game/game_test_support.hpp"

namespace {

using platform::SceneObject;

// Boots an offline, headless session and checks what stands between the boot scene and the first
// level. boot creates the session without stepping it, and the tests then advance it frame by
// frame until the title or the level appears. With a player to wait for, the title holds the boot
// scene until Play is clicked; without one, the level must load with no title on the way.
class TitleScreenTest : public ::testing::Test {
protected:
    // The game as the executable runs it (offline), the title waiting for a player or not.
    void boot(bool waitForPlayer) {
        skydive::LaunchOptions options;
        options.headless = true;
        options.offline = true;
        session = std::make_unique<skydive::GameSession>(options);
        // Set after the session is built but before its first frame, so the whole boot runs with
        // the chosen value.
        skydive::screenFlow().waitForPlayer = waitForPlayer;
    }
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) session->step();
    }
    // The condition is tested before each frame, so one that already holds costs no step. The
    // frame after the last test is not looked at: with maxFrames 1, done runs once, one frame is
    // stepped and the result is false.
    bool stepUntil(const std::function<bool()>& done, int maxFrames) {
        for (int i = 0; i < maxFrames; ++i, step()) {
            if (done()) return true;
        }
        return false;
    }
    int scene() { return session->engine().scenes().activeSceneIndex(); }
    void click(const char* name) {
        SceneObject* element = SceneObject::find(name);
        ASSERT_NE(element, nullptr) << name;
        game_test::queueClick(*element);
        step();
    }
    platform::ConsoleCapture console;
    std::unique_ptr<skydive::GameSession> session;
};

TEST_F(TitleScreenTest, APlayerStartsTheFirstLevelWithPlay) {
    boot(true);
    ASSERT_TRUE(stepUntil([] { return SceneObject::find("TitleScreen") != nullptr; }, 60 * 30));
    EXPECT_TRUE(NuvixGM::NvxGmControllerBase::IsInitialized()) << "the title comes once the game could start";
    EXPECT_EQ(SceneObject::find("Status"), nullptr) << "\"Getting ready...\" has gone";
    step(600);
    EXPECT_EQ(scene(), skydive::kBootSceneIndex) << "ten seconds on the title, and no level";
    click("Play");
    // The click has already stepped one frame; these two more give the level time to load.
    step(2);
    EXPECT_EQ(scene(), skydive::kFirstLevel);
}

TEST_F(TitleScreenTest, ItsSoundSwitchIsStored) {
    boot(true);
    ASSERT_TRUE(stepUntil([] { return SceneObject::find("TitleScreen") != nullptr; }, 60 * 30));
    const auto* label = SceneObject::find("Sound")->getComponentInChildren<platform::Text>();
    EXPECT_EQ(label->text, "Sound: on");
    click("Sound");
    EXPECT_EQ(label->text, "Sound: off");
    EXPECT_FALSE(skydive::GameSounds::enabled());
    EXPECT_EQ(platform::Prefs::getInt(skydive::kSoundOnKey, 1), 0);
}

TEST_F(TitleScreenTest, AScriptedRunPassesItAtOnce) {
    boot(false);
    bool titleSeen = false;
    ASSERT_TRUE(stepUntil(
        [&] {
            // Updated before the scene is tested, so the frame that ends the wait is checked for
            // the title as well.
            titleSeen = titleSeen || SceneObject::find("TitleScreen") != nullptr;
            return scene() == skydive::kFirstLevel;
        },
        60 * 30));
    EXPECT_FALSE(titleSeen);
}

}  // namespace
