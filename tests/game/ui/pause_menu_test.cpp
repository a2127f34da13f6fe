// The pause of a level: every way in stops the world, the way back waits for
// the player at a window and not in a scripted run, and the screen's buttons.
#include <gtest/gtest.h>

#include <string>

#include "game/level_flow.hpp"
#include "game/player_controller.hpp"
#include "game/scenes/game_scenes.hpp"
#include "game/scenes/level_scene.hpp"
#include "game/sound/game_sounds.hpp"
#include "game/ui/pause_menu.hpp"
#include "game/ui/screen_flow.hpp"
#include "platform/assets/audio_device.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/time/time.hpp"
#include "platform/ui/text.hpp"
#include "tests/game/game_test_support.hpp"

namespace {

using platform::SceneObject;

// Pauses a falling level by button, back key, minimising or loss of focus, and checks that the
// fall, the time scale and the pause screen follow. Each test starts one second into level 1,
// calls leave to pause, and returns through comeBack, a second back or a click on the screen.
// Whether the level resumes by itself depends on the shared waitForPlayer flag, which the tests
// set before they leave.
enum class Way { Button, Back, Minimise, FocusLost };

struct PauseCase {
    const char* name;
    Way way;
    bool waitForPlayer;
};

class PauseMenuTest : public game_test::GameTest {
protected:
    void SetUp() override { openLevel(); }
    void openLevel() {
        startEngine();
        skydive::registerGameScenes(*engine, {});
        platform::Prefs::setInt(skydive::kCurrentLevelKey, 1);
        engine->loadFirstScene(1);
        step(60);
    }
    static skydive::PauseMenu& menu() {
        return *SceneObject::find("PauseCanvas")->getComponent<skydive::PauseMenu>();
    }
    static skydive::PlayerController& skydiver() {
        return *SceneObject::find(skydive::kSkydiverName)->getComponent<skydive::PlayerController>();
    }
    static float height() { return skydiver().transform().position().y; }
    static bool screenShown() { return SceneObject::find("PauseScreen") != nullptr; }
    void click(const char* name) {
        SceneObject* element = SceneObject::find(name);
        ASSERT_NE(element, nullptr) << name;
        game_test::queueClick(*element);
        step();
    }
    // Button and back arrive as input and need a frame to be handled. The two engine notifications
    // are given no frame, so the pause has to be in force by the time the call returns.
    void leave(Way way) {
        switch (way) {
        case Way::Button:
            click("PauseButton");
            break;
        case Way::Back:
            platform::Input::scripted().back();
            step();
            break;
        case Way::Minimise:
            engine->sendPause(true);
            break;
        case Way::FocusLost:
            engine->sendFocus(false);
            break;
        }
    }
    // Button and back have no matching return event, so for them this does nothing and the pause
    // screen stays until Resume.
    void comeBack(Way way) {
        if (way == Way::Minimise) engine->sendPause(false);
        if (way == Way::FocusLost) engine->sendFocus(true);
    }
};

TEST_F(PauseMenuTest, EveryWayInStopsTheFallAndTheWayBackWaitsOnlyForAPlayer) {
    const PauseCase cases[] = {
        {"button", Way::Button, true},
        {"back", Way::Back, true},
        {"minimised", Way::Minimise, true},
        {"focus lost", Way::FocusLost, true},
        {"minimised, scripted", Way::Minimise, false},
        {"focus lost, scripted", Way::FocusLost, false},
    };
    for (const PauseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh level for each case, so that no pause or height carries over from the one
        // before.
        openLevel();
        skydive::screenFlow().waitForPlayer = c.waitForPlayer;
        ASSERT_FALSE(screenShown());
        leave(c.way);
        EXPECT_TRUE(menu().isPaused());
        EXPECT_TRUE(screenShown());
        const float pausedAt = height();
        step(600);
        EXPECT_EQ(height(), pausedAt) << "ten seconds away, and not a unit of fall";
        comeBack(c.way);
        step();
        const bool playerAtTheScreen = c.waitForPlayer;
        EXPECT_EQ(menu().isPaused(), playerAtTheScreen);
        EXPECT_EQ(screenShown(), playerAtTheScreen);
        if (playerAtTheScreen) click("Resume");
        EXPECT_FALSE(menu().isPaused());
        step(60);
        // Falling lowers y, so the difference is the distance fallen since the pause, about one
        // second of movementSpeedY. Had the 600 paused frames been caught up, it would be near
        // eleven times that.
        EXPECT_NEAR(pausedAt - height(), skydiver().movementSpeedY, 0.5f)
            << "a second of fall after the resume";
    }
}

TEST_F(PauseMenuTest, BackClosesThePauseScreenItOpened) {
    skydive::screenFlow().waitForPlayer = true;
    leave(Way::Back);
    ASSERT_TRUE(menu().isPaused());
    leave(Way::Back);
    EXPECT_FALSE(menu().isPaused());
    EXPECT_EQ(platform::Time::timeScale(), 1.0f);
}

TEST_F(PauseMenuTest, RestartPlaysTheLevelAgainWithTimeRunning) {
    skydive::screenFlow().waitForPlayer = true;
    leave(Way::Button);
    // Scene 1 is active before and after the restart, so its index cannot show the reload, but the
    // load counter can. It is read before the click because the click itself steps a frame.
    const int loads = engine->scenes().loadsCompleted();
    click("Restart");
    EXPECT_EQ(skydive::levelRecord().replayed, 1);
    ASSERT_TRUE(stepUntil([&] { return engine->scenes().loadsCompleted() > loads; }, 120));
    EXPECT_EQ(engine->scenes().activeSceneIndex(), 1);
    EXPECT_EQ(platform::Time::timeScale(), 1.0f);
    EXPECT_FALSE(screenShown());
}

TEST_F(PauseMenuTest, TheSoundSwitchIsStoredAndEveryButtonClicks) {
    skydive::screenFlow().waitForPlayer = true;
    auto clicks = [] {
        int n = 0;
        for (const auto& record : platform::AudioDevice::current().history()) n += record.clip == "click";
        return n;
    };
    leave(Way::Button);
    EXPECT_EQ(clicks(), 1);
    const auto* label = SceneObject::find("Sound")->getComponentInChildren<platform::Text>();
    EXPECT_EQ(label->text, "Sound: on");
    click("Sound");
    EXPECT_EQ(label->text, "Sound: off");
    // The fallback is the opposite of the expected value, here and below, so a key that was never
    // written fails the check.
    EXPECT_EQ(platform::Prefs::getInt(skydive::kSoundOnKey, 1), 0);
    EXPECT_EQ(clicks(), 1) << "sound is off now";
    click("Sound");
    EXPECT_EQ(platform::Prefs::getInt(skydive::kSoundOnKey, 0), 1);
    // The switch acts before the click sound: turning it off is silent and leaves the count at 1,
    // turning it on is heard and makes it 2.
    EXPECT_EQ(clicks(), 2);
}

}  // namespace
