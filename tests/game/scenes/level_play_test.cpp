// The built levels played through: by the autopilot, and left alone.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/autopilot.hpp"
#include "game/level_flow.hpp"
#include "game/player_controller.hpp"
#include "game/scenes/game_scenes.hpp"
#include "game/scenes/level_design.hpp"
#include "game/scenes/level_scene.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/render/animator.hpp"
#include "tests/game/game_test_support.hpp"

namespace {

// Plays a level from its first frame to the scene load that ends it, and checks the skydiver, the
// camera, the level record and the stored level number against each other. The parameter is the
// level, used both as the stored number and as the scene index. One test lets the autopilot act
// before each step until the fall ends, the other steps with no steering at all. A separate
// fixture below steps the first level just past its first drone.
class LevelPlay : public game_test::GameTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        startEngine();
        skydive::registerGameScenes(*engine, {});
        platform::Prefs::setInt(skydive::kCurrentLevelKey, GetParam());
        engine->loadFirstScene(GetParam());
    }
    static skydive::PlayerController& skydiver() {
        return *platform::SceneObject::find(skydive::kSkydiverName)
                    ->getComponent<skydive::PlayerController>();
    }
    // Levels form a ring: the last one leads back to level 1, not to scene 0.
    int nextLevel() const { return GetParam() == skydive::kLevelCount ? 1 : GetParam() + 1; }
};

TEST_P(LevelPlay, TheAutopilotCollectsEveryItemDodgesEveryEnemyAndLandsOnD) {
    skydive::Autopilot pilot;
    skydive::PlayerController* player = &skydiver();
    int frames = 0;
    while (!player->isGround && frames < 60 * 60) {
        // Has to come before the step, so that the steering is in place for the frame about to
        // run.
        pilot.beforeFrame();
        step();
        ++frames;
    }
    ASSERT_TRUE(player->isGround);
    // Steps are 1/60 of a second, so 1500 frames make a fall of 25 seconds.
    const double fall = static_cast<double>(frames) / 60.0;
    EXPECT_GE(fall, 20.0) << "a level's fall lasts 20 to 40 seconds";
    EXPECT_LE(fall, 40.0);
    EXPECT_EQ(player->counter, 8);
    EXPECT_TRUE(player->Dnoktasi);

    // The glide ends on D, the landing follows, and the next level 4 seconds later.
    ASSERT_TRUE(stepUntil([&] { return player->anim->currentState() == "SkyDive_Dance"; }, 5 * 60));
    EXPECT_TRUE(game_test::near(player->transform().position(), player->PointD, 0.75f));
    EXPECT_TRUE(player->particleSystem->activeSelf());
    EXPECT_FALSE(player->parac->activeSelf());
    EXPECT_EQ(skydive::levelRecord().completed, 1);
    step(60);
    EXPECT_EQ(platform::SceneObject::find(skydive::kCameraName)->transform().parent(), &player->transform())
        << "the camera rides with the skydiver once its swing is over";
    // Together with the 60 frames above this is 238, two short of 4 seconds, and the level must
    // still be there. The 3 frames after it make 241, by which time the next one must be in.
    step(3 * 60 - 2);
    EXPECT_EQ(engine->scenes().activeSceneIndex(), GetParam());
    step(3);
    EXPECT_EQ(engine->scenes().activeSceneIndex(), nextLevel());
    EXPECT_EQ(platform::Prefs::getInt(skydive::kCurrentLevelKey), nextLevel());
}

TEST_P(LevelPlay, LeftAloneTheLevelStillEnds) {
    // Counts loads instead of watching the scene index, because a replay loads the same scene
    // again and leaves the index as it was.
    const int loads = engine->scenes().loadsCompleted();
    ASSERT_TRUE(stepUntil([&] { return engine->scenes().loadsCompleted() > loads; }, 60 * 60));
    const skydive::LevelRecord record = skydive::levelRecord();
    // Either ending will do, but there must be exactly one: a landing leads to the next level, a
    // miss back to the same one.
    EXPECT_EQ(record.completed + record.replayed, 1);
    EXPECT_EQ(engine->scenes().activeSceneIndex(), record.completed == 1 ? nextLevel() : GetParam());
}

// Each test above runs once per number listed here, so a further level needs its number added.
INSTANTIATE_TEST_SUITE_P(EachLevel, LevelPlay, ::testing::Values(1, 2, 3));

// A player who has not steered yet is not punished: straight down, the first
// level's first drone passes by.
class FirstLevel : public game_test::GameTest {};

TEST_F(FirstLevel, ItsFirstDroneIsNotOnTheStraightDownPath) {
    startEngine();
    skydive::registerGameScenes(*engine, {});
    platform::Prefs::setInt(skydive::kCurrentLevelKey, 1);
    engine->loadFirstScene(1);
    const skydive::LevelDesign& level = skydive::levelDesign(1);
    const auto first = std::find_if(level.pickups.begin(), level.pickups.end(), [](const skydive::Pickup& p) {
        return p.kind == skydive::PickupKind::Enemy;
    });
    ASSERT_NE(first, level.pickups.end());
    // One second past the drone's own time, so a hit would already have lowered the counter below
    // 0.
    stepSeconds(first->seconds + 1.0);
    const auto& player =
        *platform::SceneObject::find(skydive::kSkydiverName)->getComponent<skydive::PlayerController>();
    EXPECT_GE(player.counter, 0) << "no drone hit in the first " << first->seconds + 1.0 << " seconds";
    EXPECT_FALSE(player.isGround);
}

}  // namespace
