// How levels end: the skydiver's level end (1, 2, 3, then 1 again), Gamer's
// next level (no wrap) and replay, and a stored level the build has no scene for.
#include <gtest/gtest.h>

#include <string>

#include "game/gamer.hpp"
#include "game/level_flow.hpp"
#include "game/player_controller.hpp"
#include "gm/social/nvx_facebook_controller.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/render/particle_effect.hpp"
#include "platform/time/time.hpp"
#include "tests/game/game_test_support.hpp"

namespace {

using platform::Prefs;

// Four small scenes, numbered 1 to 4, each hold a Level object with a Gamer and its confetti, and
// a Skydiver with a PlayerController. A test loads one, triggers a level end and counts the frames
// until the next load.
class LevelFlowTest : public game_test::GameTest {
protected:
    void SetUp() override {
        startEngine();
        for (int index = 1; index <= 4; ++index) {
            engine->scenes().registerScene(index, "Level " + std::to_string(index), [] {
                platform::SceneObject& level = platform::SceneObject::create("Level");
                auto& confetti = level.addComponent<platform::ParticleEffect>();
                // Off at the start, so confetti that plays later was started by Gamer's NextLevel.
                confetti.settings.playOnAwake = false;
                level.addComponent<skydive::Gamer>().confetti = &confetti;
                platform::SceneObject::create("Skydiver").addComponent<skydive::PlayerController>();
            });
        }
    }
    void load(int level) {
        // Stored before the load because Gamer works out the next level from this number, not from
        // the active scene.
        Prefs::setInt(skydive::kCurrentLevelKey, level);
        engine->loadFirstScene(level);
        step();
    }
    // Looked up again on each call: every load builds a new Skydiver, so a reference kept from
    // before it would not belong to the new level.
    static skydive::PlayerController& skydiver() {
        return *platform::SceneObject::find("Skydiver")->getComponent<skydive::PlayerController>();
    }
    static skydive::Gamer& gamer() {
        return *platform::SceneObject::find("Level")->getComponent<skydive::Gamer>();
    }
    int scene() const { return engine->scenes().activeSceneIndex(); }
    // Frames of 1/60 s until the scene loaded changes; -1 when it does not within `limit`.
    int framesUntilALoad(int limit = 600) {
        // Loads are counted instead of comparing scene indexes, since a replay loads the index
        // that is already active.
        const int loads = engine->scenes().loadsCompleted();
        for (int frames = 1; frames <= limit; ++frames) {
            step();
            if (engine->scenes().loadsCompleted() != loads) return frames;
        }
        return -1;
    }
};

TEST_F(LevelFlowTest, TheSkydiversLevelEndCyclesOneTwoThreeOneFourSecondsAfterTheLanding) {
    load(1);
    // The third entry is the wrap from 3 to 1; the fourth shows that the cycle carries on from
    // there.
    const int expected[] = {2, 3, 1, 2};
    for (const int next : expected) {
        skydiver().NextLevel();
        EXPECT_EQ(framesUntilALoad(), 241) << "4 seconds of game time, then the load at the next frame start";
        EXPECT_EQ(scene(), next);
        EXPECT_EQ(Prefs::getInt(skydive::kCurrentLevelKey), next);
    }
    EXPECT_EQ(skydive::levelRecord().completed, 4);
}

// Two keys are involved: the skydiver's own flag, which stays, and the social bridge's, which
// shows that a report arrived. Deleting the second one makes a repeated report visible, because it
// would write the key again.
TEST_F(LevelFlowTest, TheFirstCompletedLevelIsReportedOncePerInstall) {
    load(1);
    ASSERT_FALSE(Prefs::hasKey(skydive::PlayerController::kFirstLevelCompletedKey));
    skydiver().NextLevel();
    EXPECT_EQ(Prefs::getInt(skydive::PlayerController::kFirstLevelCompletedKey), 1);
    EXPECT_EQ(Prefs::getInt(NuvixFacebook::NvxFacebookController::FirstLevelCompletedKey), 1)
        << "the social bridge took the report";
    Prefs::deleteKey(NuvixFacebook::NvxFacebookController::FirstLevelCompletedKey);
    // Waits out the pending load, so the next call goes to the new scene's skydiver.
    framesUntilALoad();
    skydiver().NextLevel();
    EXPECT_FALSE(Prefs::hasKey(NuvixFacebook::NvxFacebookController::FirstLevelCompletedKey))
        << "with \"firstLevelCompleted\" present nothing more is reported";
}

TEST_F(LevelFlowTest, GamersNextLevelDoesNotWrap) {
    load(3);
    gamer().NextLevel();
    EXPECT_TRUE(gamer().confetti->isPlaying());
    EXPECT_EQ(framesUntilALoad(), 241);
    EXPECT_EQ(Prefs::getInt(skydive::kCurrentLevelKey), 4);
    EXPECT_EQ(scene(), 4);
}

// Half a second is 30 frames, and the load comes at the start of the 31st. The stored level stays
// 2, and the replay is counted in the level record.
TEST_F(LevelFlowTest, GamersReplayReloadsTheSameLevelHalfASecondLater) {
    load(2);
    const int loads = engine->scenes().loadsCompleted();
    gamer().Replay();
    EXPECT_EQ(framesUntilALoad(), 31);
    EXPECT_EQ(engine->scenes().loadsCompleted(), loads + 1);
    EXPECT_EQ(scene(), 2);
    EXPECT_EQ(Prefs::getInt(skydive::kCurrentLevelKey), 2);
    EXPECT_EQ(skydive::levelRecord().replayed, 1);
}

TEST_F(LevelFlowTest, ATimeScaleOfZeroHoldsTheLevelEndWait) {
    load(1);
    gamer().NextLevel();
    // Uses up one of the four seconds. The 1200 frames at scale 0 add nothing, so 3 x 60 + 1 = 181
    // frames are left afterwards.
    step(60);
    platform::Time::setTimeScale(0.0f);
    EXPECT_EQ(framesUntilALoad(1200), -1);
    platform::Time::setTimeScale(1.0f);
    EXPECT_EQ(framesUntilALoad(), 181);
}

// The next level comes from the stored 41, although scene 3 is active. The fallback also writes 1
// back to the preferences, so the missing level is not asked for again.
TEST_F(LevelFlowTest, AStoredLevelWithoutASceneStartsAgainFromLevelOne) {
    load(3);
    Prefs::setInt(skydive::kCurrentLevelKey, 41);
    gamer().NextLevel();  // 42: no such scene
    EXPECT_EQ(framesUntilALoad(), 241);
    EXPECT_EQ(scene(), 1);
    EXPECT_EQ(Prefs::getInt(skydive::kCurrentLevelKey), 1);
    EXPECT_TRUE(console.contains(platform::LogChannel::Error, "Level 42 is not in the build"));
}

}  // namespace
