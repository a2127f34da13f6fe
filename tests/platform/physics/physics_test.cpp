/*
 * Checks ray queries through Physics against box, sphere and capsule colliders: what is hit,
 * where, at what distance and in which order. Most tests place objects and cast at once, without
 * stepping the engine, so they also require queries to see the scene as it stands at the moment of
 * the call. Two parameterised suites cover box placement and the ways a collider can be switched
 * off. The last test requires that queries in a scene without colliders do not create a physics
 * world.
 */
#include "platform/physics/physics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "platform/physics/box_collider.hpp"
#include "platform/physics/capsule_collider.hpp"
#include "platform/physics/physics_world.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/physics/sphere_collider.hpp"
#include "physics_fixture.hpp"

using namespace platform;
using physics_test::expectNear;
using physics_test::PhysicsFixture;

namespace {

// Bullet's ray against a convex shape stops within a millimetre of the surface.
constexpr float kPointTolerance = 2e-3f;

// One box, one ray and the hit it must give. The cases fill the fields by position, so a change in
// their order here has to be made in every case below.
struct BoxFaceCase {
    const char* name;
    glm::vec3 position;
    glm::vec3 eulerDegrees;
    glm::vec3 scale;
    glm::vec3 size;
    glm::vec3 center;
    Ray ray;
    glm::vec3 point;  // expected
    glm::vec3 normal;
    float distance;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct; failures then show the case name in place of raw bytes.
void PrintTo(const BoxFaceCase& c, std::ostream* out) { *out << c.name; }

// The fixture supplies the engine and objectAt, the second base supplies GetParam(), which TEST_P
// needs.
class RaycastBoxFace : public PhysicsFixture, public ::testing::WithParamInterface<BoxFaceCase> {};

TEST_P(RaycastBoxFace, ReportsObjectPointNormalAndDistance) {
    const BoxFaceCase& c = GetParam();
    SceneObject& box = objectAt("box", c.position);
    box.transform().setEulerAngles(c.eulerDegrees);
    box.transform().setLocalScale(c.scale);
    auto& collider = box.addComponent<BoxCollider>(c.size, c.center);

    RaycastHit hit;
    // Cast without a step in between: the rotation and scale set above must already count. It is
    // an ASSERT because the checks below read a hit that is filled in on success.
    ASSERT_TRUE(Physics::raycast(c.ray, hit));
    EXPECT_EQ(hit.collider, &collider);
    EXPECT_EQ(hit.sceneObject, &box);
    // The box has a collider but no Rigidbody, so there is no body to report.
    EXPECT_EQ(hit.rigidbody, nullptr);
    expectNear(hit.point, c.point, kPointTolerance);
    expectNear(hit.normal, c.normal, 1e-3f);
    EXPECT_NEAR(hit.distance, c.distance, kPointTolerance);
}

// Front: half of size 2 is 1, so 5 - 1 = 4. TurnedAndStretched: scale 3 makes the local X
// half-extent 3, and the 90 degree yaw lays that axis along the ray, so 10 - 3 = 7. ShiftedCentre:
// the offset puts the box at (5, 0, 2), so its near face is at x 4.5; without the offset the ray
// would pass it by. TiltedFace: at 45 degrees the top edge is at y = sqrt(2), and the face falls
// one for one, so at x 0.5 it is at sqrt(2) - 0.5, about 0.914, and the distance is about 9.086.
INSTANTIATE_TEST_SUITE_P(Faces, RaycastBoxFace,
                         ::testing::Values(BoxFaceCase{"Front",
                                                       {0, 0, 5},
                                                       {0, 0, 0},
                                                       {1, 1, 1},
                                                       {2, 2, 2},
                                                       {0, 0, 0},
                                                       Ray{{0, 0, 0}, {0, 0, 1}},
                                                       {0, 0, 4},
                                                       {0, 0, -1},
                                                       4.0f},
                                           BoxFaceCase{"OffCentreOnTheSide",
                                                       {0, 0.5f, 5},
                                                       {0, 0, 0},
                                                       {1, 1, 1},
                                                       {2, 2, 2},
                                                       {0, 0, 0},
                                                       Ray{{0, 0, 0}, {0, 0, 1}},
                                                       {0, 0, 4},
                                                       {0, 0, -1},
                                                       4.0f},
                                           BoxFaceCase{"TurnedAndStretched",
                                                       {0, 0, 10},
                                                       {0, 90, 0},
                                                       {3, 1, 1},
                                                       {2, 2, 2},
                                                       {0, 0, 0},
                                                       Ray{{0, 0, 0}, {0, 0, 1}},
                                                       {0, 0, 7},
                                                       {0, 0, -1},
                                                       7.0f},
                                           BoxFaceCase{"TopFromAbove",
                                                       {2, 0, 0},
                                                       {0, 0, 0},
                                                       {1, 1, 1},
                                                       {4, 1, 4},
                                                       {0, 0, 0},
                                                       Ray{{2, 10, 0}, {0, -1, 0}},
                                                       {2, 0.5f, 0},
                                                       {0, 1, 0},
                                                       9.5f},
                                           BoxFaceCase{"ShiftedCentre",
                                                       {5, 0, 0},
                                                       {0, 0, 0},
                                                       {1, 1, 1},
                                                       {1, 1, 1},
                                                       {0, 0, 2},
                                                       Ray{{0, 0, 2}, {1, 0, 0}},
                                                       {4.5f, 0, 2},
                                                       {-1, 0, 0},
                                                       4.5f},
                                           BoxFaceCase{"TiltedFace",
                                                       {0, 0, 0},
                                                       {0, 0, 45},
                                                       {1, 1, 1},
                                                       {2, 2, 2},
                                                       {0, 0, 0},
                                                       Ray{{0.5f, 10, 0}, {0, -1, 0}},
                                                       {0.5f, std::sqrt(2.0f) - 0.5f, 0},
                                                       {std::sqrt(0.5f), std::sqrt(0.5f), 0},
                                                       10.5f - std::sqrt(2.0f)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsFixture, RayFindsTheNearestAndStopsAtMaxDistance) {
    auto& near = objectAt("near", {0, 0, 5}).addComponent<SphereCollider>(1.0f);
    objectAt("far", {0, 0, 10}).addComponent<SphereCollider>(1.0f);
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit));
    EXPECT_EQ(hit.collider, &near);
    EXPECT_NEAR(hit.distance, 4.0f, kPointTolerance);
    // The sphere's surface is at 5 - 1 = 4, just past the limit of 3.9.
    EXPECT_FALSE(Physics::raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit, 3.9f));
    EXPECT_FALSE(Physics::raycast(Ray{{0, 0, 0}, {0, 0, -1}}, hit));  // behind the origin

    const std::vector<RaycastHit> all = Physics::raycastAll(Ray{{0, 0, 0}, {0, 0, 1}});
    // The hits come nearest first. The size is asserted before the list is indexed, since an index
    // past the end would be undefined behaviour.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].sceneObject->name(), "near");
    EXPECT_EQ(all[1].sceneObject->name(), "far");
    EXPECT_NEAR(all[1].distance, 9.0f, kPointTolerance);
    // The limit of 6 lies between the two surfaces, at 4 and 9, so the near sphere alone is left.
    EXPECT_EQ(Physics::raycastAll(Ray{{0, 0, 0}, {0, 0, 1}}, 6.0f).size(), 1u);

    // Into the caller's storage: the same hits, and a shorter cast leaves none of the old.
    std::vector<RaycastHit> hits;
    ASSERT_EQ(Physics::raycastAll(Ray{{0, 0, 0}, {0, 0, 1}}, hits), 2u);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[1].sceneObject->name(), "far");
    // The same vector still holds two hits from the cast before; it has to shrink to one, not be
    // added to.
    EXPECT_EQ(Physics::raycastAll(Ray{{0, 0, 0}, {0, 0, 1}}, hits, 6.0f), 1u);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].sceneObject->name(), "near");
}

TEST_F(PhysicsFixture, TriggersAreHitUnlessIgnored) {
    auto& zone = objectAt("zone", {0, 0, 3}).addComponent<BoxCollider>();
    zone.setIsTrigger(true);
    auto& wall = objectAt("wall", {0, 0, 8}).addComponent<BoxCollider>();
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit));
    EXPECT_EQ(hit.collider, &zone);
    const auto ignore = QueryTriggerInteraction::Ignore;
    // The trigger filter comes after the maximum distance in the parameter list, so the unlimited
    // distance has to be spelled out to reach it.
    ASSERT_TRUE(Physics::raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit, Physics::kInfinity, ignore));
    EXPECT_EQ(hit.collider, &wall);
}

// A way to take a collider out of ray queries, with its reverse where there is one. The test picks
// its ending by whether on is null.
struct SwitchOff {
    const char* name;
    void (*off)(Collider&);
    void (*on)(Collider&);  // null: for good
};
void PrintTo(const SwitchOff& c, std::ostream* out) { *out << c.name; }

class SwitchedOffCollider : public PhysicsFixture, public ::testing::WithParamInterface<SwitchOff> {};

// The switched collider stands in front of a second one on the same ray, so a correct cast still
// hits something, and which collider it names shows whether the front one was skipped.
TEST_P(SwitchedOffCollider, IsNeverHit) {
    auto& front = objectAt("front", {0, 0, 3}).addComponent<BoxCollider>();
    auto& back = objectAt("back", {0, 0, 8}).addComponent<BoxCollider>();
    const Ray ray{{0, 0, 0}, {0, 0, 1}};
    RaycastHit hit;
    // Lets the colliders go through a frame first, so the switch acts on ones already in use and
    // not on ones just added.
    engine.step();
    GetParam().off(front);
    ASSERT_TRUE(Physics::raycast(ray, hit));  // in the same frame as the switch
    EXPECT_EQ(hit.collider, &back);
    EXPECT_EQ(Physics::raycastAll(ray).size(), 1u);
    // The collider has to stay out of later frames as well, not just the one in which it was
    // switched.
    engine.stepFrames(2);
    // After a destroy the front reference must not be used again, so these cases check the back
    // collider and leave before the part that switches it on.
    if (!GetParam().on) {
        ASSERT_TRUE(Physics::raycast(ray, hit));
        EXPECT_EQ(hit.collider, &back);
        return;
    }
    // Coming back takes effect at once too: no step separates this from the cast.
    GetParam().on(front);
    ASSERT_TRUE(Physics::raycast(ray, hit));
    EXPECT_EQ(hit.collider, &front);
}

// Plain functions with the signature of the pointers in SwitchOff. They work at three levels: the
// collider's own enabled flag, the active state of the object that holds it, and the destruction
// of either one.
void disable(Collider& c) { c.setEnabled(false); }
void enable(Collider& c) { c.setEnabled(true); }
void deactivate(Collider& c) { c.sceneObject().setActive(false); }
void activate(Collider& c) { c.sceneObject().setActive(true); }
void destroyObject(Collider& c) { SceneObject::destroy(c.sceneObject()); }
// Destroys the component alone; its object stays in the scene, unlike in destroyObject.
void destroyCollider(Collider& c) { SceneObject::destroy(c); }

// The first two ways can be undone and name their reverse. The two destroying ones pass nullptr,
// which ends the test early. The names become part of the test names, where GoogleTest does not
// allow spaces.
INSTANTIATE_TEST_SUITE_P(Ways, SwitchedOffCollider,
                         ::testing::Values(SwitchOff{"Disabled", disable, enable},
                                           SwitchOff{"Deactivated", deactivate, activate},
                                           SwitchOff{"ObjectDestroyed", destroyObject, nullptr},
                                           SwitchOff{"ColliderDestroyed", destroyCollider, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsFixture, RaySeesMovesMadeThisFrame) {
    SceneObject& target = objectAt("target", {0, 0, 5});
    target.addComponent<SphereCollider>(1.0f);
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit));
    // The first cast has already seen the sphere at its old place, so a position remembered from
    // that cast would make the next check fail.
    target.transform().setPosition({10, 0, 5});
    EXPECT_FALSE(Physics::raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit));
    ASSERT_TRUE(Physics::raycast(Ray{{10, 0, 0}, {0, 0, 1}}, hit));
    EXPECT_NEAR(hit.distance, 4.0f, kPointTolerance);
    // Growing the object grows the sphere.
    target.transform().setLocalScale({3, 3, 3});
    // The radius is now 1 x 3 = 3, so the surface is at 5 - 3 = 2.
    ASSERT_TRUE(Physics::raycast(Ray{{10, 0, 0}, {0, 0, 1}}, hit));
    EXPECT_NEAR(hit.distance, 2.0f, kPointTolerance);
}

TEST_F(PhysicsFixture, RayHitsCapsulesAndBodies) {
    SceneObject& pole = objectAt("pole", {0, 0, 0});
    pole.addComponent<CapsuleCollider>(0.5f, 4.0f, CapsuleDirection::Y);
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast(Ray{{0, 10, 0}, {0, -1, 0}}, hit));
    // The height of 4 includes the round ends, so the top is at 4 / 2 = 2; with the caps added on
    // it would be 2.5.
    EXPECT_NEAR(hit.point.y, 2.0f, kPointTolerance);
    // The straight side reaches up to 2 - 0.5 = 1.5. At y 1.4 the ray still meets it below the
    // cap, so the normal is exactly sideways.
    ASSERT_TRUE(Physics::raycast(Ray{{-5, 1.4f, 0}, {1, 0, 0}}, hit));
    EXPECT_NEAR(hit.point.x, -0.5f, kPointTolerance);
    expectNear(hit.normal, {-1, 0, 0}, 1e-3f);

    // A body made of two boxes: the ray names the box it met.
    SceneObject& cart = objectAt("cart", {20, 0, 0});
    auto& left = cart.addComponent<BoxCollider>(glm::vec3(1), glm::vec3(-2, 0, 0));
    auto& right = cart.addComponent<BoxCollider>(glm::vec3(1), glm::vec3(2, 0, 0));
    auto& body = cart.addComponent<Rigidbody>();
    // Keeps the cart from falling during the step that follows.
    body.setUseGravity(false);
    engine.step();
    // The left box is centred at x 20 - 2 = 18 and the right one at 22, each one unit wide. They
    // cover 17.5 to 18.5 and 21.5 to 22.5, so a ray down at x 20 goes through the gap.
    ASSERT_TRUE(Physics::raycast(Ray{{18, 10, 0}, {0, -1, 0}}, hit));
    EXPECT_EQ(hit.collider, &left);
    EXPECT_EQ(hit.rigidbody, &body);
    ASSERT_TRUE(Physics::raycast(Ray{{22, 10, 0}, {0, -1, 0}}, hit));
    EXPECT_EQ(hit.collider, &right);
    EXPECT_FALSE(Physics::raycast(Ray{{20, 10, 0}, {0, -1, 0}}, hit));  // between the boxes
}

TEST_F(PhysicsFixture, UnusableRaysHitNothing) {
    objectAt("ball", {0, 0, 0}).addComponent<SphereCollider>(1.0f);
    RaycastHit hit;
    // Each of these casts has one bad value: a zero direction, a NaN in the origin, a zero
    // distance and a NaN distance. The ball lies ahead in all of them, so a miss comes from the
    // bad value and not from the aim.
    EXPECT_FALSE(Physics::raycast(Ray{{0, 0, -5}, {0, 0, 0}}, hit));
    EXPECT_FALSE(Physics::raycast(Ray{{NAN, 0, -5}, {0, 0, 1}}, hit));
    EXPECT_FALSE(Physics::raycast(Ray{{0, 0, -5}, {0, 0, 1}}, hit, 0.0f));
    EXPECT_FALSE(Physics::raycast(Ray{{0, 0, -5}, {0, 0, 1}}, hit, NAN));
    // A direction that is not unit length still measures in world units.
    ASSERT_TRUE(Physics::raycast(Ray{{0, 0, -5}, {0, 0, 3}}, hit));
    // From z -5 to the surface at -1 is 4. Measured in lengths of the given direction it would be
    // 4 / 3.
    EXPECT_NEAR(hit.distance, 4.0f, kPointTolerance);
}

TEST_F(PhysicsFixture, RayFromFarAwayStaysPrecise) {
    objectAt("box", {0, 0, 0}).addComponent<BoxCollider>();
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast(Ray{{0, 0, -5000}, {0, 0, 1}}, hit));
    // The tolerance is wider than kPointTolerance because a float near 5000 has steps of about
    // 0.0005, so rounding counts for more over this distance.
    EXPECT_NEAR(hit.point.z, -0.5f, 0.01f);
}

TEST_F(PhysicsFixture, WithoutCollidersNothingIsHitAndNoWorldIsMade) {
    RaycastHit hit;
    EXPECT_FALSE(Physics::raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit));
    EXPECT_TRUE(Physics::raycastAll(Ray{{0, 0, 0}, {0, 0, 1}}).empty());
    // Starts with three blank hits to show that the vector is emptied even when there is nothing
    // to search.
    std::vector<RaycastHit> stale(3);
    EXPECT_EQ(Physics::raycastAll(Ray{{0, 0, 0}, {0, 0, 1}}, stale), 0u);
    EXPECT_TRUE(stale.empty());
    // Reading gravity must not create a world either, so it has to answer with the default.
    EXPECT_EQ(Physics::gravity(), PhysicsWorld::kDefaultGravity);
    // Comes last, so that it covers every query made above.
    EXPECT_FALSE(engine.hasPhysics());
}

}  // namespace
