// Between levels: the stars of the landing, kept as the level's best, the map
// of the levels so far with the next one, and the level count that goes on
// past the three scenes, all of it kept over a restart of the game.
#include <gtest/gtest.h>

#include "game/autopilot.hpp"
#include "game/hud.hpp"
#include "game/level_flow.hpp"
#include "game/player_controller.hpp"
#include "game/progress/level_progress.hpp"
#include "game/scenes/game_scenes.hpp"
#include "game/scenes/level_scene.hpp"
#include "game/ui/level_map.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/prefs/sqlite_preference_store.hpp"
#include "platform/ui/text.hpp"
#include "tests/game/game_test_support.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using platform::Prefs;
using platform::SceneObject;

// Drives level scenes and checks what is shown and stored around a landing. A test launches a
// scene, flies or steps it, and looks up panels by name as the stars, the map and the next scene
// take their turns; a null lookup means the panel is not shown. Each launch opens the preference
// store in the same directory for the length of one test, so a second launch reads back what the
// first one stored.
class LevelMapTest : public game_test::GameTest {
protected:
    // The game as installed in `dir`, at level scene `scene`.
    void launch(int scene) {
        startEngine(platform::SqlitePreferenceStore::open(dir.path()));
        skydive::registerGameScenes(*engine, {});
        Prefs::setInt(skydive::kCurrentLevelKey, scene);
        engine->loadFirstScene(scene);
    }
    static skydive::PlayerController& skydiver() {
        return *SceneObject::find(skydive::kSkydiverName)->getComponent<skydive::PlayerController>();
    }
    static const skydive::Hud& hud() { return *SceneObject::find("Hud")->getComponent<skydive::Hud>(); }
    static std::string textOf(const char* name) {
        const SceneObject* object = SceneObject::find(name);
        // A hidden object is not found, so this marker makes the text comparison fail instead of a
        // null pointer being followed.
        return object ? object->getComponent<platform::Text>()->text : "<hidden>";
    }
    // Flies the level with the autopilot up to its landing.
    void landWithTheAutopilot() {
        skydive::Autopilot pilot;
        const int completed = skydive::levelRecord().completed;
        // The condition also steers: it runs the pilot's beforeFrame, then looks for a change in
        // the completed count. The limit of 60 * 60 frames is a minute of play; running out fails
        // the assertion, which returns from this helper only and not from the test that called it.
        ASSERT_TRUE(stepUntil(
            [&] {
                pilot.beforeFrame();
                return skydive::levelRecord().completed != completed;
            },
            60 * 60));
    }
    testsupport::TempDir dir;
};

TEST_F(LevelMapTest, TheLandingShowsItsStarsThenTheMapWithTheNextLevel) {
    launch(1);
    step();
    EXPECT_EQ(hud().title->text, "Level 1: Meadow");
    EXPECT_EQ(SceneObject::find("StarsPanel"), nullptr);
    landWithTheAutopilot();
    ASSERT_TRUE(skydiver().Dnoktasi) << "the autopilot reaches the gold stage";
    step();
    EXPECT_EQ(textOf("Stars"), skydive::starsText(4));
    EXPECT_EQ(skydive::bestStars(1), 4);
    EXPECT_EQ(SceneObject::find("MapPanel"), nullptr);

    stepSeconds(skydive::LevelMap::kMapAfter);
    EXPECT_EQ(SceneObject::find("StarsPanel"), nullptr);
    ASSERT_NE(SceneObject::find("MapPanel"), nullptr);
    EXPECT_EQ(textOf("MapRow"), "Level 1   " + skydive::starsText(4));
    EXPECT_EQ(textOf("MapNext"), "Next: Level 2: Seaside");
    EXPECT_EQ(engine->scenes().activeSceneIndex(), 1) << "the map fills the landing's wait";
}

TEST_F(LevelMapTest, AfterTheThirdSceneTheLevelsKeepCountingOverARestart) {
    launch(3);
    step();
    EXPECT_EQ(hud().title->text, "Level 3: City");
    landWithTheAutopilot();
    // Counted after the landing, so the wait below ends at the load that landing leads to: scene 3
    // is followed by scene 1, while the number shown goes on from 3 to 4.
    const int loads = engine->scenes().loadsCompleted();
    ASSERT_TRUE(stepUntil([&] { return engine->scenes().loadsCompleted() > loads; }, 5 * 60));
    step();
    EXPECT_EQ(engine->scenes().activeSceneIndex(), 1);
    EXPECT_EQ(hud().title->text, "Level 4: Meadow");
    EXPECT_FALSE(hud().hintGroup->activeSelf()) << "the steering hint is for the very first level";

    // The game closes and starts again.
    launch(Prefs::getInt(skydive::kCurrentLevelKey));
    step();
    EXPECT_EQ(hud().title->text, "Level 4: Meadow");
    EXPECT_FALSE(hud().hintGroup->activeSelf());
    EXPECT_EQ(skydive::bestStars(3), 4);
    EXPECT_EQ(skydive::levelNumber(1), 4);
}

TEST_F(LevelMapTest, TheFirstLevelEverShowsTheHintAndAMissKeepsTheBest) {
    launch(1);
    step();
    EXPECT_TRUE(hud().hintGroup->activeSelf());
    // recordStars returns the best after the call, so the order of the three calls matters: 3 is
    // stored, 0 leaves it at 3, and 4 replaces it.
    EXPECT_EQ(skydive::recordStars(1, 3), 3);
    EXPECT_EQ(skydive::recordStars(1, 0), 3) << "a miss keeps what was earned";
    EXPECT_EQ(skydive::recordStars(1, 4), 4);
}

}  // namespace
