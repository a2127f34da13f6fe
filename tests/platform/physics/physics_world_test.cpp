/*
 * Checks the simulation step as the scene sees it: which pairs of colliders send trigger contacts,
 * how often, and what handlers may do to the scene while contacts are being delivered. Typically
 * objects start clear of each other, are moved by transform, and the engine is stepped; component
 * logs and counters then show who heard of whom. A contact is told once on entering and again only
 * after the pair has been apart. The last test swaps in a counting allocator for Bullet and
 * requires a long, warmed-up run to allocate nothing.
 */
#include "platform/physics/physics_world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <ostream>

#include <LinearMath/btAlignedAllocator.h>

#include "platform/core/console.hpp"
#include "platform/physics/box_collider.hpp"
#include "platform/physics/capsule_collider.hpp"
#include "platform/physics/physics.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/physics/sphere_collider.hpp"
#include "physics_fixture.hpp"
#include "tests/support/counting_allocator.hpp"

using namespace platform;
using physics_test::PhysicsFixture;
using physics_test::TriggerLog;

namespace {

// Bullet's own allocations go through its hook; count them with ours.
void* bulletAlloc(std::size_t size) { return testsupport::detail::allocate(size); }
// Pairs with bulletAlloc. std::free takes only memory from the malloc family, so the counting
// allocate has to get its blocks there.
void bulletFree(void* p) { std::free(p); }

}  // namespace

namespace {

enum class Body { None, Kinematic, Dynamic };

struct MoverCase {
    const char* name;
    bool zoneIsTrigger;
    bool moverIsTrigger;
    Body body;
};
void PrintTo(const MoverCase& c, std::ostream* out) { *out << c.name; }

class TriggerContacts : public PhysicsFixture, public ::testing::WithParamInterface<MoverCase> {};

TEST_P(TriggerContacts, EnterOncePerContactAndAgainAfterSeparation) {
    const MoverCase& c = GetParam();
    SceneObject& zone = objectAt("zone", {0, 0, 0});
    auto& zoneCollider = zone.addComponent<BoxCollider>(glm::vec3(2));
    zoneCollider.setIsTrigger(c.zoneIsTrigger);
    auto& zoneLog = zone.addComponent<TriggerLog>();

    SceneObject& mover = objectAt("mover", {-5, 0, 0});
    auto& moverCollider = mover.addComponent<SphereCollider>(0.5f);
    moverCollider.setIsTrigger(c.moverIsTrigger);
    auto& moverLog = mover.addComponent<TriggerLog>();
    if (c.body != Body::None) {
        auto& body = mover.addComponent<Rigidbody>();
        // Otherwise a dynamic mover would fall away from the places it is put in.
        body.setUseGravity(false);
        body.setIsKinematic(c.body == Body::Kinematic);
    }

    // A step apart first: the zone reaches x -1 and the mover's edge is at -4.5, so the later
    // contact is an entry and not a state found at the start.
    engine.step();
    EXPECT_EQ(zoneLog.count(), 0);
    mover.transform().setPosition({0.5f, 0, 0});
    engine.step();
    ASSERT_EQ(zoneLog.count(), 1);
    ASSERT_EQ(moverLog.count(), 1);
    EXPECT_EQ(zoneLog.others[0], &moverCollider);
    EXPECT_EQ(moverLog.others[0], &zoneCollider);

    engine.stepFrames(5);  // still overlapping: nothing new
    EXPECT_EQ(zoneLog.count(), 1);
    mover.transform().setPosition({-5, 0, 0});
    // Leaving adds nothing to the logs, but the pair has to be forgotten here, or the next overlap
    // would count as the old contact.
    engine.stepFrames(2);
    EXPECT_EQ(zoneLog.count(), 1);
    mover.transform().setPosition({0, 0.8f, 0});
    engine.stepFrames(3);
    EXPECT_EQ(zoneLog.count(), 2);
    EXPECT_EQ(moverLog.count(), 2);
}

// At least one side is a trigger in each row. Two rows have no Rigidbody on either side, and
// contacts are expected there as well.
INSTANTIATE_TEST_SUITE_P(
    Movers, TriggerContacts,
    ::testing::Values(MoverCase{"StaticColliderInStaticZone", true, false, Body::None},
                      MoverCase{"KinematicBodyInZone", true, false, Body::Kinematic},
                      MoverCase{"DynamicBodyInZone", true, false, Body::Dynamic},
                      MoverCase{"TriggerMeetsTrigger", true, true, Body::None},
                      MoverCase{"TriggerItemMeetsSolidBody", false, true, Body::Kinematic},
                      MoverCase{"TriggerOnDynamicBodyMeetsStaticSolid", false, true, Body::Dynamic}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers two static colliders that overlap from the start and a body that drops onto the ground,
// whose top is at y 0. 100 steps of 0.02 s give the ball 2 s to fall.
TEST_F(PhysicsFixture, SolidCollidersTriggerNothing) {
    auto& log = objectAt("ground", {0, -0.5f, 0}).addComponent<TriggerLog>();
    log.sceneObject().addComponent<BoxCollider>(glm::vec3(10, 1, 10));
    objectAt("crate", {0, 0, 0}).addComponent<BoxCollider>();  // overlaps the ground
    SceneObject& ball = objectAt("ball", {0, 2, 0});
    ball.addComponent<SphereCollider>();
    auto& ballLog = ball.addComponent<TriggerLog>();
    ball.addComponent<Rigidbody>();
    engine.stepFrames(100);
    EXPECT_EQ(log.count(), 0);
    EXPECT_EQ(ballLog.count(), 0);
}

TEST_F(PhysicsFixture, SwitchedOffColliderGetsNoTrigger) {
    auto& zoneLog = objectAt("zone", {0, 0, 0}).addComponent<TriggerLog>();
    zoneLog.sceneObject().addComponent<BoxCollider>(glm::vec3(2)).setIsTrigger(true);
    SceneObject& mover = objectAt("mover", {-5, 0, 0});
    auto& collider = mover.addComponent<SphereCollider>();
    auto& moverLog = mover.addComponent<TriggerLog>();
    engine.step();

    // The collider is off before it moves, so it enters the zone unseen and neither side may hear
    // of it.
    collider.setEnabled(false);
    mover.transform().setPosition({0, 0, 0});
    engine.stepFrames(3);
    EXPECT_EQ(zoneLog.count(), 0);
    EXPECT_EQ(moverLog.count(), 0);
    collider.setEnabled(true);  // switched on inside the zone: a new contact
    engine.step();
    EXPECT_EQ(zoneLog.count(), 1);

    // Switching the object off ends the contact, so coming back in the same place counts as a new
    // entry.
    mover.setActive(false);
    engine.stepFrames(2);
    mover.setActive(true);
    engine.step();
    EXPECT_EQ(zoneLog.count(), 2);
    EXPECT_EQ(moverLog.count(), 2);
}

TEST_F(PhysicsFixture, TriggerNamesTheColliderOfACompoundBody) {
    auto& zoneLog = objectAt("zone", {2, 0, 0}).addComponent<TriggerLog>();
    zoneLog.sceneObject().addComponent<BoxCollider>(glm::vec3(1)).setIsTrigger(true);
    SceneObject& cart = objectAt("cart", {0, 0, 0});
    cart.addComponent<BoxCollider>(glm::vec3(1), glm::vec3(-2, 0, 0));
    auto& right = cart.addComponent<BoxCollider>(glm::vec3(1), glm::vec3(2, 0, 0));
    cart.addComponent<Rigidbody>().setUseGravity(false);
    engine.stepFrames(3);
    // Only the right box, at x 2, overlaps the zone; the left one is centred 4 away. The contact
    // has to name the box that touches, not just the body both belong to, and three steps still
    // make one contact.
    ASSERT_EQ(zoneLog.count(), 1);
    EXPECT_EQ(zoneLog.others[0], &right);
}

// One thing a handler may do in mid delivery, and who hears of the contacts. Two movers enter in
// the same step, so without interference each zone component hears 2 and each mover 1.
struct HandlerCase {
    const char* name;
    // What the zone's first component does when a mover enters.
    void (*act)(Engine&, Collider& zone, Collider& other);
    int firstHears;   // contacts heard by the zone's first component, the one that acts
    int secondHears;  // by the zone's second component
    int moversHear;   // by each mover
    bool moversSurvive;
};
void PrintTo(const HandlerCase& c, std::ostream* out) { *out << c.name; }

class TriggerHandler : public PhysicsFixture, public ::testing::WithParamInterface<HandlerCase> {};

TEST_P(TriggerHandler, MayChangeTheSceneDuringDelivery) {
    const HandlerCase& c = GetParam();
    // Counted out here: the handler may destroy the logs themselves.
    int firstHeard = 0;
    int secondHeard = 0;
    int moverHeard[2] = {0, 0};

    SceneObject& zone = objectAt("zone", {0, 0, 0});
    // unloadTheScene frees what is not marked like this; the zone must outlive it, as its handler
    // is still running.
    zone.dontDestroyOnLoad();
    auto& zoneCollider = zone.addComponent<BoxCollider>(glm::vec3(4));
    zoneCollider.setIsTrigger(true);
    zone.addComponent<TriggerLog>().onEnter = [&](Collider& other) {
        ++firstHeard;
        c.act(engine, zoneCollider, other);
    };
    zone.addComponent<TriggerLog>().onEnter = [&](Collider&) { ++secondHeard; };

    // These references turn false once their object is gone, so survival can be asked without
    // touching freed memory.
    std::vector<ObjectRef<SceneObject>> movers;
    for (int i = 0; i < 2; ++i) {
        // At y 10 both are clear of the zone, whose top is at 2.
        SceneObject& mover = objectAt("mover", {i == 0 ? -0.5f : 0.5f, 10, 0});
        mover.addComponent<CapsuleCollider>(0.3f, 1.0f);
        mover.addComponent<TriggerLog>().onEnter = [&moverHeard, i](Collider&) { ++moverHeard[i]; };
        mover.addComponent<Rigidbody>().setIsKinematic(true);
        movers.emplace_back(&mover);
    }
    engine.step();
    for (auto& m : movers) m->transform().translate({0, -10, 0});
    engine.step();  // both enter in the same step

    EXPECT_EQ(firstHeard, c.firstHears);
    EXPECT_EQ(secondHeard, c.secondHears);
    EXPECT_EQ(moverHeard[0], c.moversHear);
    EXPECT_EQ(moverHeard[1], c.moversHear);
    // These frames let pending destruction finish before survival is checked.
    engine.stepFrames(3);
    for (auto& m : movers) EXPECT_EQ(static_cast<bool>(m), c.moversSurvive);
    if (!c.moversSurvive) {
        EXPECT_EQ(engine.physics().triggerContactCount(), 0u);
    }
    EXPECT_EQ(firstHeard, c.firstHears);  // and nothing more later
}

void doNothing(Engine&, Collider&, Collider&) {}
void destroyOther(Engine&, Collider&, Collider& other) { SceneObject::destroy(other.sceneObject()); }
void destroyOthersCollider(Engine&, Collider&, Collider& other) { SceneObject::destroy(other); }
void deactivateOther(Engine&, Collider&, Collider& other) { other.sceneObject().setActive(false); }
void switchOwnColliderOff(Engine&, Collider& zone, Collider&) { zone.setEnabled(false); }
void destroyOwnObject(Engine&, Collider& zone, Collider&) { SceneObject::destroy(zone.sceneObject()); }
// Frees every object but the zone at once.
void unloadTheScene(Engine& engine, Collider&, Collider&) { engine.world().unloadScene(); }
// A step asked for from inside a step is refused with an error; the outer one then goes on, so its
// row expects the same counts as doNothing.
void stepAgain(Engine& engine, Collider&, Collider&) {
    ConsoleCapture console;
    engine.physics().step(0.02f);
    EXPECT_TRUE(console.contains(LogChannel::Error, "a step was requested from inside a step"));
}

// With the other destroyed or off, both zone components still hear of it but the mover hears
// nothing, which shows that the zone is told first. After SwitchesItsOwnColliderOff the running
// contact is still told to the second component, while the mover's side and the second contact are
// dropped: 1, 1, 0. FreesTheOthersOutright stops even the second component, since the collider it
// would be handed no longer exists.
INSTANTIATE_TEST_SUITE_P(
    Actions, TriggerHandler,
    ::testing::Values(HandlerCase{"Nothing", doNothing, 2, 2, 1, true},
                      HandlerCase{"DestroysTheOther", destroyOther, 2, 2, 0, false},
                      HandlerCase{"DestroysTheOthersCollider", destroyOthersCollider, 2, 2, 0, true},
                      HandlerCase{"DeactivatesTheOther", deactivateOther, 2, 2, 0, true},
                      HandlerCase{"SwitchesItsOwnColliderOff", switchOwnColliderOff, 1, 1, 0, true},
                      // Its own object pending destruction, the zone takes no further part.
                      HandlerCase{"DestroysItsOwnObject", destroyOwnObject, 1, 0, 0, true},
                      HandlerCase{"FreesTheOthersOutright", unloadTheScene, 1, 0, 0, false},
                      HandlerCase{"StepsThePhysicsAgain", stepAgain, 2, 2, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The game's enemy: a trigger with a floating body, knocked away by the diver.
TEST_F(PhysicsFixture, HandlerCanKnockABodyAway) {
    SceneObject& enemy = objectAt("enemy", {0, 0, 0});
    enemy.setTag("Enemy");
    enemy.addComponent<BoxCollider>().setIsTrigger(true);
    auto& enemyBody = enemy.addComponent<Rigidbody>();
    enemyBody.setUseGravity(false);

    SceneObject& diver = objectAt("diver", {0, 3, 0});
    diver.addComponent<CapsuleCollider>(0.5f, 2.0f);
    diver.addComponent<Rigidbody>().setIsKinematic(true);
    auto& diverLog = diver.addComponent<TriggerLog>();
    diverLog.onEnter = [&](Collider& other) {
        if (!other.sceneObject().compareTag("Enemy")) return;
        Rigidbody* body = other.attachedRigidbody();
        ASSERT_NE(body, nullptr);
        body->addForce(diver.transform().forward() * 3000.0f);
        body->setUseGravity(true);
    };

    engine.stepFrames(10);
    EXPECT_EQ(enemy.transform().position(), glm::vec3(0.0f));  // floats until touched
    // The diver's lower end starts at y 2 and sinks 0.5 per step; the loop ends at the first
    // contact, so the diver stops there.
    for (int i = 0; i < 10 && diverLog.count() == 0; ++i) {
        diver.transform().translate({0, -0.5f, 0});
        engine.step();
    }
    ASSERT_EQ(diverLog.count(), 1);
    const glm::vec3 hitAt = enemy.transform().position();
    // At 60 m/s, 10 steps of 0.02 s cover about 12 m, well above the limit of 5 below.
    engine.stepFrames(10);
    const glm::vec3 later = enemy.transform().position();
    EXPECT_GT(later.z - hitAt.z, 5.0f);  // 3000 N on 1 kg for one step: 60 m/s forward
    EXPECT_LT(later.y, hitAt.y - 0.1f);  // and falling
    EXPECT_EQ(diverLog.count(), 1);
}

// Moves its object in and out of a zone in a fixed cycle, and pushes a ball.
class Shuttle : public Component {
public:
    Rigidbody* ball = nullptr;
    int steps = 0;
    int hits = 0;             // every step's ray meets the ball or the ground
    float highestHit = 0.0f;  // the top of the bouncing ball, as the ray saw it

protected:
    void fixedUpdate() override {
        ++steps;
        // 25 steps at x 0, inside the zone, then 25 at -6, outside it: one entry per 50 steps.
        transform().setPosition({(steps % 50) < 25 ? 0.0f : -6.0f, 1.0f, 0.0f});
        if (ball && steps % 40 == 0) ball->addForce({0, 6, 0}, ForceMode::VelocityChange);
        RaycastHit hit;
        if (Physics::raycast(Ray{{3, 10, 0}, {0, -1, 0}}, hit)) {
            ++hits;
            highestHit = std::max(highestHit, hit.point.y);
        }
    }
};

class EnterCounter : public Component {
public:
    int count = 0;

protected:
    // Counts without storing the collider, so that it adds no allocation of its own to the
    // measured run.
    void onTriggerEnter(Collider&) override { ++count; }
};

TEST_F(PhysicsFixture, SteadyStepsAllocateNothing) {
    objectAt("ground", {0, -0.5f, 0}).addComponent<BoxCollider>(glm::vec3(20, 1, 20));
    SceneObject& zone = objectAt("zone", {0, 1, 0});
    zone.addComponent<BoxCollider>(glm::vec3(2)).setIsTrigger(true);
    auto& zoneCounter = zone.addComponent<EnterCounter>();
    SceneObject& ball = objectAt("ball", {3, 0.5f, 0});
    ball.addComponent<SphereCollider>();
    auto& ballBody = ball.addComponent<Rigidbody>();
    SceneObject& diver = objectAt("diver", {-6, 1, 0});
    diver.addComponent<CapsuleCollider>(0.5f, 2.0f);
    diver.addComponent<Rigidbody>().setIsKinematic(true);
    auto& shuttle = diver.addComponent<Shuttle>();
    shuttle.ball = &ballBody;

    btAlignedAllocSetCustom(bulletAlloc, bulletFree);
    // Buffers grow to their largest need here, before counting starts. The motions repeat after 50
    // and 40 steps, so together after 200.
    engine.stepFrames(400);  // two full cycles of every motion
    const int entersBefore = zoneCounter.count;
    const std::size_t before = testsupport::allocationCount();
    engine.stepFrames(400);
    // Read before the checks below, which may allocate themselves.
    const std::size_t made = testsupport::allocationCount() - before;
    // The hook is global to Bullet; left in place it would stay in use for the tests that follow.
    btAlignedAllocSetCustom(nullptr, nullptr);

    EXPECT_EQ(made, 0u);
    // 400 steps at one entry per 50 make 8.
    EXPECT_EQ(zoneCounter.count - entersBefore, 8);  // the run did meet contacts
    EXPECT_EQ(shuttle.hits, shuttle.steps);
    EXPECT_GT(shuttle.highestHit, 1.5f);  // the ball was pushed up off the ground
}

}  // namespace
