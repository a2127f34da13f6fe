// The level's HUD as the game steps it (no window needed): what the count
// says for every count, the name's few seconds, the steering hint until the
// first drag, the outcome messages and the fade around a level change.
#include <gtest/gtest.h>

#include <string>

#include "game/hud.hpp"
#include "game/level_flow.hpp"
#include "game/player_controller.hpp"
#include "game/scenes/game_scenes.hpp"
#include "game/scenes/level_design.hpp"
#include "game/scenes/level_scene.hpp"
#include "platform/input/input.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/ui/canvas_group.hpp"
#include "platform/ui/text.hpp"
#include "tests/game/game_test_support.hpp"

namespace {

// A count and the whole line the HUD must show for it, spaces and arrow included.
struct CountCase {
    int counter;
    const char* text;
};

// The cases sit on the edges of the bands: 0 to 2 is brown, 3 and 4 green, 5 and 6 blue, 7 and 8
// gold. Below 0 and from 9 up there is no pad, so too many items miss as surely as too few.
TEST(HudCount, NamesThePadTheCountLeadsToNow) {
    const CountCase cases[] = {
        {-4, "Items -4  \u2192  no pad"},   {-1, "Items -1  \u2192  no pad"},
        {0, "Items 0  \u2192  brown pad"},  {2, "Items 2  \u2192  brown pad"},
        {3, "Items 3  \u2192  green pad"},  {4, "Items 4  \u2192  green pad"},
        {5, "Items 5  \u2192  blue pad"},   {6, "Items 6  \u2192  blue pad"},
        {7, "Items 7  \u2192  gold stage"}, {8, "Items 8  \u2192  gold stage"},
        {9, "Items 9  \u2192  no pad"},
    };
    for (const CountCase& c : cases) EXPECT_EQ(skydive::Hud::countText(c.counter), c.text) << c.counter;
}

class HudFlow : public game_test::GameTest {
protected:
    // Steps a single frame after the load, so that the curtain is still almost opaque when a test
    // first looks at it.
    void load(int level) {
        startEngine();
        skydive::registerGameScenes(*engine, {});
        platform::Prefs::setInt(skydive::kCurrentLevelKey, level);
        engine->loadFirstScene(level);
        step();
        diver =
            platform::SceneObject::find(skydive::kSkydiverName)->getComponent<skydive::PlayerController>();
    }
    static platform::SceneObject& element(const char* name) { return *platform::SceneObject::find(name); }
    static const std::string& text(const char* name) {
        return element(name).getComponent<platform::Text>()->text;
    }
    static float alpha(const char* name) { return platform::CanvasGroup::effectiveAlpha(element(name)); }
    // Stops on the first frame with the skydiver less than 3 units above the ground zone, or after
    // 3600 frames (a minute). Tests set the count after this call, so that the value they choose
    // is the one carried into the landing.
    void fallToJustAboveTheGround() {
        stepUntil([this] { return diver->transform().position().y < skydive::kGroundZoneTop + 3.0f; },
                  60 * 60);
    }

    skydive::PlayerController* diver = nullptr;
};

TEST_F(HudFlow, TheLevelFadesInWithItsNameAndTheCountFollowsThePickups) {
    load(1);
    EXPECT_GT(alpha("Curtain"), 0.9f) << "the level comes in from the dark";
    EXPECT_EQ(text("Title"), skydive::levelDesign(1).name);
    EXPECT_EQ(text("Count"), "Items 0  \u2192  brown pad");
    stepSeconds(skydive::Hud::kFadeSeconds + 0.1);
    EXPECT_EQ(alpha("Curtain"), 0.0f);
    EXPECT_EQ(alpha("TitlePanel"), 1.0f);
    diver->counter = 5;
    step();
    EXPECT_EQ(text("Count"), "Items 5  \u2192  blue pad");
    // Counted from the earlier steps, the whole showing time and a full fade have now passed, with
    // a little over, so the panel must be at zero.
    stepSeconds(skydive::Hud::kTitleSeconds + skydive::Hud::kFadeSeconds);
    EXPECT_EQ(alpha("TitlePanel"), 0.0f) << "the name is up for the first seconds only";
}

TEST_F(HudFlow, TheSteeringHintStaysUntilTheFirstDragOnTheFirstLevelOnly) {
    load(1);
    ASSERT_TRUE(element("HintPanel").activeSelf());
    // Held in one place for a second first, then moved 40 pixels to the right: only the movement
    // may take the hint away.
    platform::Input::scripted().press({500.0f, 900.0f});
    stepSeconds(1.0);
    EXPECT_EQ(alpha("HintPanel"), 1.0f) << "a press that does not move is no drag";
    platform::Input::scripted().move({540.0f, 900.0f});
    stepSeconds(0.5);
    EXPECT_EQ(alpha("HintPanel"), 0.0f);

    // The first engine goes before the second level is loaded, and `diver` points into its scene
    // until load sets it again.
    engine.reset();
    load(2);
    // The hint is reached through the Hud's own reference instead of by name, and checked for null
    // before its state is read.
    const platform::SceneObject* hint = element("Hud").getComponent<skydive::Hud>()->hintGroup.get();
    ASSERT_NE(hint, nullptr);
    EXPECT_FALSE(hint->activeSelf());
}

TEST_F(HudFlow, AMissedLandingSaysSoThenFadesToTheSameLevel) {
    load(2);
    fallToJustAboveTheGround();
    // Nine is one past the gold stage's band, so the landing counts as missed.
    diver->counter = 9;
    ASSERT_TRUE(stepUntil([this] { return diver->isGround; }, 600));
    // One more frame after the landing, for the HUD to show its message.
    step();
    EXPECT_TRUE(element("MessagePanel").activeSelf());
    EXPECT_EQ(text("Message"), "Missed the landing \u2014 try again");
    EXPECT_EQ(text("Count"), "Items 9  \u2192  no pad");
    // The wait looks for a change from this value and not for a fixed number, so it does not
    // matter what the record held before.
    const int replayed = skydive::levelRecord().replayed;
    ASSERT_TRUE(stepUntil([&] { return skydive::levelRecord().replayed != replayed; }, 10 * 60));
    EXPECT_EQ(alpha("Curtain"), 0.0f) << "still clear when the replay is decided";
    stepSeconds(skydive::Hud::kFadeSeconds);
    EXPECT_GT(alpha("Curtain"), 0.95f) << "dark by the time the level loads again";
}

TEST_F(HudFlow, ALandingNamesThePadAndFadesOutBeforeTheNextLevel) {
    load(1);
    fallToJustAboveTheGround();
    // Seven is the lowest count that leads to the gold stage.
    diver->counter = 7;
    const int completed = skydive::levelRecord().completed;
    ASSERT_TRUE(stepUntil([&] { return skydive::levelRecord().completed != completed; }, 10 * 60));
    step();
    EXPECT_EQ(text("Message"), "Landed on the gold stage!");
    EXPECT_EQ(alpha("HintPanel"), 0.0f) << "no steering hint once the fall is over";
    // Ends about 0.2 s before the fade out is due, since the fade takes the last kFadeSeconds of
    // the delay.
    stepSeconds(skydive::PlayerController::kNextLevelDelay - skydive::Hud::kFadeSeconds - 0.2);
    EXPECT_EQ(alpha("Curtain"), 0.0f) << "the dance is seen";
    const int loads = engine->scenes().loadsCompleted();
    float last = 0.0f;
    // The alpha is read before each step, so `last` keeps the curtain of the final frame before
    // the load and not that of the new level. The limit of 60 frames turns a level that never
    // comes into a failed check below instead of an endless loop.
    for (int frame = 0; frame < 60 && engine->scenes().loadsCompleted() == loads; ++frame) {
        last = alpha("Curtain");
        step();
    }
    EXPECT_NE(engine->scenes().loadsCompleted(), loads) << "the next level came";
    EXPECT_GT(last, 0.9f) << "dark as the next level loads";
}

}  // namespace
