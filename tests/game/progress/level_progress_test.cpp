// Stars by the pad reached, the best kept per level, and the level count, read
// safely from a store whatever it holds.
#include "game/progress/level_progress.hpp"

#include <gtest/gtest.h>

#include "game/player_controller.hpp"
#include "platform/prefs/prefs.hpp"
#include "tests/game/game_test_support.hpp"

namespace {

using platform::Prefs;
using skydive::LandingPoint;

// Checks how landing pads become stars and how the level count and best stars are read back from
// Prefs. The fixture starts the engine before each test; the tests then write through the progress
// functions or put raw values straight into Prefs, and compare what the readers return.
class LevelProgressTest : public game_test::GameTest {
protected:
    void SetUp() override { startEngine(); }
};

TEST_F(LevelProgressTest, StarsFollowThePadReached) {
    struct Case {
        LandingPoint pad;
        int stars;
        const char* text;
    };
    // The text is four glyphs long whatever the score, filled stars first: pad B gives 2, so two
    // filled and two hollow.
    const Case cases[] = {{LandingPoint::None, 0, "\u2606\u2606\u2606\u2606"},
                          {LandingPoint::A, 1, "\u2605\u2606\u2606\u2606"},
                          {LandingPoint::B, 2, "\u2605\u2605\u2606\u2606"},
                          {LandingPoint::C, 3, "\u2605\u2605\u2605\u2606"},
                          {LandingPoint::D, 4, "\u2605\u2605\u2605\u2605"}};
    for (const Case& c : cases) {
        EXPECT_EQ(skydive::starsFor(c.pad), c.stars);
        EXPECT_EQ(skydive::starsText(skydive::starsFor(c.pad)), c.text);
    }
}

TEST_F(LevelProgressTest, TheCountStartsAtTheSceneAndGoesOnByOne) {
    EXPECT_EQ(skydive::levelNumber(2), 2) << "an install from before the count";
    // Nothing is stored yet, so the count starts from the argument: 3 + 1 = 4. From then on the
    // stored count wins over the argument, so the next advance gives 5, not 2.
    skydive::advanceLevelNumber(3);
    EXPECT_EQ(skydive::levelNumber(1), 4) << "past the last scene the count goes on";
    skydive::advanceLevelNumber(1);
    EXPECT_EQ(Prefs::getInt(skydive::kLevelNumberKey), 5);
    EXPECT_EQ(skydive::levelTitle(5, "Seaside"), "Level 5: Seaside");
}

TEST_F(LevelProgressTest, ADamagedStoreReadsAsDefaults) {
    struct Case {
        const char* key;
        int stored;
        int read;
    };
    // A level number below 1 falls back to the scene passed in, here 2, while stars are clamped to
    // 0 to 4.
    const Case cases[] = {
        {"levelNumber", 0, 2}, {"levelNumber", -7, 2}, {"bestStars1", 99, 4}, {"bestStars1", -3, 0}};
    for (const Case& c : cases) {
        Prefs::setInt(c.key, c.stored);
        const int read =
            std::string(c.key) == "levelNumber" ? skydive::levelNumber(2) : skydive::bestStars(1);
        EXPECT_EQ(read, c.read) << c.key << " = " << c.stored;
    }
    // Text under a key read as a number counts as no stars, so the 2 recorded next is the best.
    Prefs::setString("bestStars2", "lots");
    EXPECT_EQ(skydive::bestStars(2), 0);
    EXPECT_EQ(skydive::recordStars(2, 2), 2) << "a damaged value is replaced by an earned one";
}

}  // namespace
