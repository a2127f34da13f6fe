// The skydiver: first frame, fall, steering window, props, every contact tag
// and the landing point the count leads to.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/level_flow.hpp"
#include "game/player_controller.hpp"
#include "platform/input/input.hpp"
#include "platform/prefs/prefs.hpp"
#include "tests/game/skydiver_fixture.hpp"

namespace {

using game_test::near;
using skydive::LandingPoint;

class PlayerControllerTest : public game_test::SkydiverTest {};

// The expected result of one glide step, worked out apart from the game's code. Returning the
// target when it is within reach prevents an overshoot, and also keeps a zero vector out of
// normalize, which would give NaN. With a step of 0.83, a point 1 unit away is reached on the
// second call.
glm::vec3 moveTowards(glm::vec3 from, glm::vec3 to, float step) {
    const glm::vec3 d = to - from;
    return glm::length(d) <= step ? to : from + glm::normalize(d) * step;
}

// The cases sit on both sides of each boundary: 0 to 2 gives A, 3 and 4 B, 5 and 6 C, 7 and 8 D. A
// negative count or one above 8 gives no point and speed 0, so collecting too much misses the
// landing just as collecting too little does.
TEST(LandingPointTable, CountChoosesThePointAndTheGlideSpeed) {
    struct Case {
        int counter;
        LandingPoint point;
        float speed;
    };
    const Case cases[] = {
        {-20, LandingPoint::None, 0.0f}, {-1, LandingPoint::None, 0.0f}, {0, LandingPoint::A, 50.0f},
        {2, LandingPoint::A, 50.0f},     {3, LandingPoint::B, 40.0f},    {4, LandingPoint::B, 40.0f},
        {5, LandingPoint::C, 40.0f},     {6, LandingPoint::C, 40.0f},    {7, LandingPoint::D, 50.0f},
        {8, LandingPoint::D, 50.0f},     {9, LandingPoint::None, 0.0f},  {100, LandingPoint::None, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(skydive::landingPointFor(c.counter), c.point) << c.counter;
        EXPECT_EQ(skydive::glideSpeed(skydive::landingPointFor(c.counter)), c.speed) << c.counter;
    }
}

TEST_F(PlayerControllerTest, FirstFrameSetsTheWindowThePointsAndTheEffects) {
    auto& c = makeSkydiver({3.0f, 100.0f, 7.0f});
    step();
    EXPECT_EQ(c.currentPos, glm::vec3(3.0f, 100.0f, 7.0f));
    // The limits are distances from currentPos, not coordinates. Starting at X = 3 and Z = 7, the
    // skydiver can be steered from -2 to 8 in X and from 2 to 17 in Z.
    EXPECT_EQ(c.xLimitMax, 5.0f);
    EXPECT_EQ(c.xLimitMin, 5.0f);
    EXPECT_EQ(c.zLimitMax, 10.0f);
    EXPECT_EQ(c.zLimitMin, 5.0f);
    EXPECT_EQ(animator->currentState(), "SkyDive_Flying");
    // The landing points follow from the start position plus the fixture's marker offsets.
    EXPECT_EQ(c.PointA, glm::vec3(3.0f, 100.0f, 7.0f) + kMarkerOffsets[0]);
    EXPECT_EQ(c.PointD, glm::vec3(3.0f, 100.0f, 7.0f) + kMarkerOffsets[3]);
    EXPECT_TRUE(wind->activeSelf());
    EXPECT_FALSE(celebration->activeSelf());
}

// Sixty frames are one second, so the fall takes 12 units off Y and the drift adds 3 to Z. The
// window centre has to drift along; if it stayed behind, the forward limit of 10 would be used up
// after little more than three seconds.
TEST_F(PlayerControllerTest, FallsAndDriftsAndTheWindowCentreDriftsAlong) {
    auto& c = makeSkydiver();
    c.movementSpeedY = 12.0f;
    c.movementSpeedZ = 3.0f;
    step(60);
    EXPECT_TRUE(near(c.transform().position(), {0.0f, 88.0f, 3.0f}));
    EXPECT_NEAR(c.currentPos.z, 3.0f, 1e-3f);
}

// With a gain of 10 at 60 fps, a drag of P pixels steers P / 60 units.
class SteeringTest : public PlayerControllerTest {
protected:
    // The order matters. The first frame sets up the window around Z = 100, and the frame after
    // the press gives the finger a known position, so the first drag is measured from there.
    void SetUp() override {
        PlayerControllerTest::SetUp();
        auto& c = makeSkydiver({0.0f, 100.0f, 100.0f});
        c.mouseSpeedX = 10.0f;
        c.mouseSpeedY = 10.0f;
        step();
        platform::Input::scripted().press(kFinger);
        step();
    }
    // Moves the finger by an offset from where it last was and runs the one frame that sees the
    // change.
    void drag(glm::vec2 pixels) {
        kFinger += pixels;
        platform::Input::scripted().move(kFinger);
        step();
    }
    // The finger's current place on screen; drag() adds to it, so successive drags build on each
    // other.
    glm::vec2 kFinger{540.0f, 900.0f};
};

TEST_F(SteeringTest, StepsInsideTheWindowMoveTheSkydiverByAxisTimesDeltaTimesGain) {
    // 120 pixels across give 120 / 60 = 2 units of X, and 60 pixels up give 1 unit of Z. The empty
    // drag after it shows that steering follows the finger's change, not its position.
    drag({120.0f, 60.0f});
    EXPECT_TRUE(near(controller->transform().position(), {2.0f, 100.0f, 101.0f}));
    drag({0.0f, 0.0f});
    EXPECT_TRUE(near(controller->transform().position(), {2.0f, 100.0f, 101.0f})) << "held still, it stays";
}

TEST_F(SteeringTest, TheWindowClampsAtItsEdgesAndYNeverChanges) {
    drag({420.0f, -420.0f});  // to X = 7 and Z = 93
    EXPECT_TRUE(near(controller->transform().position(), {5.0f, 100.0f, 95.0f}));
    // The second drag starts from the clamped place: 5 - 20 = -15 and 95 + 25 = 120, which are
    // then held at -5 and 110.
    drag({-1200.0f, 1500.0f});  // to X = -15 and Z = 120
    EXPECT_TRUE(near(controller->transform().position(), {-5.0f, 100.0f, 110.0f}));
}

TEST_F(SteeringTest, NoSteeringOnceTheFallHasEndedAndTheWindStaysHidden) {
    controller->counter = 20;  // no landing point: no glide either
    touch("Ground");
    const glm::vec3 before = controller->transform().position();
    for (int i = 0; i < 10; ++i) drag({100.0f, 100.0f});
    EXPECT_EQ(controller->transform().position(), before);
    EXPECT_FALSE(wind->activeSelf());
}

TEST_F(PlayerControllerTest, PropsSpinByFrameNotBySecond) {
    for (const float fps : {30.0f, 60.0f}) {
        // Set before the engine is started again, so each pass runs a new engine at its own frame
        // rate. At 1.5 degrees a frame, one second gives 45 degrees at 30 fps and 90 at 60 fps.
        frameDelta = 1.0f / fps;
        startEngine();
        auto& c = makeSkydiver();
        platform::SceneObject& propeller = platform::SceneObject::create("Propeller");
        platform::SceneObject& rod = platform::SceneObject::create("Rod");
        c.pervane = &propeller;
        c.cubuk = &rod;
        step(static_cast<int>(fps));
        EXPECT_NEAR(propeller.transform().eulerAngles().z, fps * 1.5f, 0.05f) << fps;
        EXPECT_NEAR(rod.transform().eulerAngles().z, fps * 1.5f, 0.05f) << fps;
    }
}

// Starts midway at 180 and follows the angle for 1000 frames. The swing stays well clear of 0 and
// 360, so a plain minimum and maximum find its two ends.
TEST_F(PlayerControllerTest, TheSwingingPropTurnsBackAt230AndAt130) {
    auto& c = makeSkydiver();
    platform::SceneObject& axe = platform::SceneObject::create("Axe");
    axe.transform().setEulerAngles({0.0f, 0.0f, 180.0f});
    c.balta = &axe;
    // Both start outside the swing, so the first frame replaces them.
    float low = 360.0f;
    float high = 0.0f;
    int turns = 0;
    bool rising = true;
    for (int i = 0; i < 1000; ++i) {
        step();
        const float z = axe.transform().eulerAngles().z;
        low = std::min(low, z);
        high = std::max(high, z);
        // isRight is true while the angle rises, so each change of it is one turn.
        if (c.isRight != rising) {
            rising = c.isRight;
            ++turns;
        }
    }
    EXPECT_NEAR(high, 229.5f, 0.05f) << "the frame that reaches 230 already turns back";
    EXPECT_NEAR(low, 130.0f, 0.05f) << "at the low end the turn waits for the next frame";
    EXPECT_GE(turns, 4);
}

TEST_F(PlayerControllerTest, BagShowsTheOwnChildAtParacIndexAndGoes) {
    makeSkydiver();
    step();
    platform::SceneObject& pickup = place("Bag");
    // The reference turns false once the object has been destroyed. A plain C++ reference could
    // not be checked for that.
    const platform::ObjectRef<platform::SceneObject> ref(&pickup);
    step(2);
    EXPECT_TRUE(backpack->activeSelf());
    EXPECT_FALSE(ref);
    // The bag is taken without changing the item count, so it has no effect on the landing point.
    EXPECT_EQ(controller->counter, 0);
}

// The effects come at different times: count, animation and gravity with the contact, speed in the
// frames after it, removal two seconds later.
TEST_F(PlayerControllerTest, EnemyIsKnockedForwardFallsCountsMinusTwoAndGoesTwoSecondsLater) {
    makeSkydiver();
    step();
    platform::SceneObject& enemy = placeEnemy();
    const platform::ObjectRef<platform::SceneObject> ref(&enemy);
    auto* body = enemy.getComponent<platform::Rigidbody>();
    step(2);
    EXPECT_EQ(controller->counter, -2);
    EXPECT_EQ(animator->currentState(), "SkyDive_Flyingtofloat 0");
    EXPECT_TRUE(body->useGravity());
    step(3);
    EXPECT_GT(body->velocity().z, 5.0f) << "pushed along the skydiver's forward axis";
    EXPECT_LT(body->velocity().y, 0.0f) << "and falling";
    // This makes 105 frames since the enemy was placed, short of the 120 in two seconds; the next
    // 20 bring it to 125 and past the removal.
    step(100);
    EXPECT_TRUE(ref) << "still there before two seconds";
    step(20);
    EXPECT_FALSE(ref);
}

TEST_F(PlayerControllerTest, GroundOpensTheBagAndTheCanopyAndEndsTheFall) {
    auto& c = makeSkydiver();
    c.movementSpeedY = 12.0f;
    c.counter = 20;  // no landing point: no glide either
    step();
    touch("Ground");
    // The contact does everything once: it shows the bag's first child, moves the index to 1, tips
    // the bag by 90 degrees and hides the wind. The canopy weight is 100 / 60, about 1.67, and the
    // 30 frames that follow must neither raise it nor lower the skydiver.
    EXPECT_TRUE(c.isGround);
    EXPECT_TRUE(bag->transform().child(0)->sceneObject().activeSelf());
    EXPECT_FALSE(bag->transform().child(1)->sceneObject().activeSelf());
    EXPECT_EQ(c.çantaIndex, 1);
    EXPECT_NEAR(bag->transform().eulerAngles().x, 90.0f, 0.01f);
    EXPECT_EQ(animator->currentState(), "SkyDive_FloatIdle") << "the later request is the state that plays";
    EXPECT_NEAR(canopy->getBlendShapeWeight(0), 100.0f / 60.0f, 1e-4f) << "100 x the frame's delta, set once";
    EXPECT_FALSE(wind->activeSelf());
    const float y = c.transform().position().y;
    step(30);
    EXPECT_EQ(c.transform().position().y, y) << "no more fall";
    EXPECT_NEAR(canopy->getBlendShapeWeight(0), 100.0f / 60.0f, 1e-4f);
}

struct ItemCase {
    const char* tag;
    int kind;  // 0 shoes, 1 shorts, 2 blouses, 3 underwear: the fixture's array order
};

// Runs the same tests for each of the four kinds of clothing. pieces() and index() turn the kind
// into the matching array and index field of the controller, so the test bodies need not know
// which one they check.
class ItemTest : public PlayerControllerTest, public ::testing::WithParamInterface<ItemCase> {
protected:
    std::vector<skydive::ObjectLink>& pieces() {
        switch (GetParam().kind) {
        case 0:
            return controller->arrayAyakPlayer;
        case 1:
            return controller->arrayShortPlayer;
        case 2:
            return controller->arrayBluzPlayer;
        default:
            return controller->arrayDonPlayer;
        }
    }
    std::int32_t index() const {
        switch (GetParam().kind) {
        case 0:
            return controller->ayakname;
        case 1:
            return controller->shortname;
        case 2:
            return controller->bluzname;
        default:
            return controller->donname;
        }
    }
    // The visibility of each piece in array order, so one comparison also proves that the others
    // are hidden.
    std::vector<bool> shown() {
        std::vector<bool> v;
        for (const auto& p : pieces()) v.push_back(p->activeSelf());
        return v;
    }
};

// The item's name is the index of the piece to show. Name \"2\" shows the third piece; name \"0\"
// then hides it and shows the first. Both items count, though just one piece of the kind is worn.
TEST_P(ItemTest, AnItemCountsAndShowsItsPieceAndASecondOfTheKindReplacesIt) {
    makeSkydiver();
    step();
    platform::SceneObject& item = place(GetParam().tag, "2");
    const platform::ObjectRef<platform::SceneObject> ref(&item);
    step(2);
    EXPECT_FALSE(ref);
    EXPECT_EQ(controller->counter, 1);
    EXPECT_EQ(index(), 2);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, true}));
    touch(GetParam().tag, "0");
    EXPECT_EQ(controller->counter, 2);
    EXPECT_EQ(index(), 0);
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));
}

TEST_P(ItemTest, AnItemWhoseNameIsNoIndexStillCountsAndLeavesTheOutfitAlone) {
    makeSkydiver();
    step();
    touch(GetParam().tag, "1");
    // The array has three pieces, so \"3\" is one past its end. The rest are negative, not a
    // number, empty, not whole, padded with spaces, too large for 32 bits or hexadecimal.
    const char* badNames[] = {"3", "-1", "abc", "", "1.0", " 1", "1 ", "99999999999", "0x1"};
    // Starts at 1 because the valid item above has already been counted.
    int expected = 1;
    for (const char* name : badNames) {
        platform::SceneObject& item = place(GetParam().tag, name);
        const platform::ObjectRef<platform::SceneObject> ref(&item);
        step(2);
        ++expected;
        EXPECT_FALSE(ref) << "'" << name << "' is still taken";
        EXPECT_EQ(controller->counter, expected) << name;
        EXPECT_EQ(index(), 1) << name;
        EXPECT_EQ(shown(), (std::vector<bool>{false, true, false})) << name;
    }
    touch(GetParam().tag, "+2");
    EXPECT_EQ(index(), 2) << "a sign is allowed, as the decimal parse of the engine's language allows it";
}

INSTANTIATE_TEST_SUITE_P(EachKind, ItemTest,
                         ::testing::Values(ItemCase{"Ayakkabi", 0}, ItemCase{"Short", 1}, ItemCase{"Bluz", 2},
                                           ItemCase{"Don", 3}),
                         [](const auto& info) { return std::string(info.param.tag); });

// Part of the contact table: what the count is at "Ground" and where the glide goes.
struct LandingCase {
    const char* name;
    int enemiesFirst;
    int items;
    // Each enemy takes 2 and each item adds 1, so one enemy and seven items give 5.
    int counter;
    int point;  // 0 none, 1..4 A..D
    // Units per second; one frame covers a sixtieth of it.
    float speed;
};

class LandingExamples : public PlayerControllerTest, public ::testing::WithParamInterface<LandingCase> {};

TEST_P(LandingExamples, CountAtGroundPicksTheGlide) {
    const LandingCase& c = GetParam();
    auto& player = makeSkydiver();
    step();
    for (int i = 0; i < c.enemiesFirst; ++i) {
        // Two frames let the contact happen before the next enemy is placed.
        placeEnemy();
        step(2);
    }
    // The names repeat 0, 1, 2, so each is a valid index. Repeated pieces still raise the count.
    for (int i = 0; i < c.items; ++i) touch("Don", std::to_string(i % 3));
    ASSERT_EQ(player.counter, c.counter);
    touch("Ground");
    // At most the one expected flag may be set; for point 0 all four must be clear.
    const bool flags[] = {player.Anoktasi, player.Bnoktasi, player.Cnoktasi, player.Dnoktasi};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(flags[i], c.point == i + 1) << "flag " << i;
    const glm::vec3 before = player.transform().position();
    step();
    const glm::vec3 after = player.transform().position();
    if (c.point == 0) {
        EXPECT_EQ(after, before) << "no glide: it stays where the fall ended";
        return;
    }
    const glm::vec3 points[] = {player.PointA, player.PointB, player.PointC, player.PointD};
    const glm::vec3 target = points[c.point - 1];
    // One frame checks the length and the direction separately: 50 / 60 is about 0.83 units, and a
    // dot product of 1 means straight at the point.
    EXPECT_NEAR(glm::length(after - before), c.speed / 60.0f, 1e-3f);
    EXPECT_NEAR(glm::dot(glm::normalize(after - before), glm::normalize(target - before)), 1.0f, 1e-4f);
    // Five seconds at 40 or 50 units a second cover 200 or 250 units. The exact comparison works
    // because the last step sets the point itself and does not stop near it.
    step(300);
    EXPECT_EQ(player.transform().position(), target) << "the step stops exactly on the point";
}

INSTANTIATE_TEST_SUITE_P(Examples, LandingExamples,
                         ::testing::Values(LandingCase{"NoItems", 0, 0, 0, 1, 50.0f},
                                           LandingCase{"ThreeItems", 0, 3, 3, 2, 40.0f},
                                           LandingCase{"SixItems", 0, 6, 6, 3, 40.0f},
                                           LandingCase{"EightItems", 0, 8, 8, 4, 50.0f},
                                           LandingCase{"NineItems", 0, 9, 9, 0, 0.0f},
                                           LandingCase{"OneEnemyFirst", 1, 0, -2, 0, 0.0f},
                                           LandingCase{"EnemyThenSevenItems", 1, 7, 5, 3, 40.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// The flags are not cleared by a later contact, so with A and B both set each frame pulls towards
// A first and then, from that new place, towards B.
TEST_F(PlayerControllerTest, ASecondGroundContactAddsAFlagAndBothPullInOneFrameInOrder) {
    auto& c = makeSkydiver();
    step();
    touch("Ground");  // counter 0: A
    for (int i = 0; i < 3; ++i) touch("Short", "0");
    touch("Ground");  // counter 3: B as well
    EXPECT_TRUE(c.Anoktasi);
    EXPECT_TRUE(c.Bnoktasi);
    const glm::vec3 before = c.transform().position();
    step();
    const float dt = 1.0f / 60.0f;
    // The calls are nested in the order of the pulls: 0.83 units towards A, then 0.67 towards B.
    // Swapping them would generally give another position.
    const glm::vec3 expected = moveTowards(moveTowards(before, c.PointA, 50.0f * dt), c.PointB, 40.0f * dt);
    EXPECT_TRUE(near(c.transform().position(), expected, 1e-4f));
    // Each ground contact shows the next child of the bag and moves the index on by one, so the
    // second contact leaves it at 2.
    EXPECT_EQ(c.çantaIndex, 2);
    EXPECT_TRUE(bag->transform().child(1)->sceneObject().activeSelf());
}

}  // namespace
