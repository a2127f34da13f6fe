/*
 * Checks what a collider tells about itself: its world bounds, the body it belongs to, whether it
 * takes part in physics, and which shape values it accepts. Scenes are built through
 * PhysicsFixture, and most checks read the collider right after a change, without a step, so the
 * answers must follow the current transform and component state. The engine is stepped only where
 * kept values or a broken pose have to pass through the simulation.
 */
#include "platform/physics/collider.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "platform/core/console.hpp"
#include "platform/math/rotation.hpp"
#include "platform/physics/box_collider.hpp"
#include "platform/physics/capsule_collider.hpp"
#include "platform/physics/physics.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/physics/sphere_collider.hpp"
#include "physics_fixture.hpp"

using namespace platform;
using physics_test::expectNear;
using physics_test::PhysicsFixture;

namespace {

// One shape under one transform. The expected extents are half sizes, measured along the world
// axes after rotation and scale.
struct BoundsCase {
    const char* name;
    glm::vec3 position;
    glm::vec3 eulerDegrees;
    glm::vec3 scale;
    Collider& (*add)(SceneObject&);
    glm::vec3 center;  // expected world bounds
    glm::vec3 extents;
};
void PrintTo(const BoundsCase& c, std::ostream* out) { *out << c.name; }

class ColliderBounds : public PhysicsFixture, public ::testing::WithParamInterface<BoundsCase> {};

TEST_P(ColliderBounds, FollowTheTransform) {
    const BoundsCase& c = GetParam();
    SceneObject& object = objectAt("shape", c.position);
    object.transform().setEulerAngles(c.eulerDegrees);
    object.transform().setLocalScale(c.scale);
    const Bounds bounds = c.add(object).bounds();
    expectNear(bounds.center, c.center);
    expectNear(bounds.extents, c.extents);
}

Collider& offCentreBox(SceneObject& o) {
    return o.addComponent<BoxCollider>(glm::vec3(2, 4, 6), glm::vec3(1, 0, 0));
}
// Scale 2 along X moves the centre to x 2 and makes the half size (1, 0.5, 0.5). The turn of 90
// degrees about Y then lays X along -Z, giving centre (0, 0, -2) and extents (0.5, 0.5, 1).
Collider& unitBoxBeside(SceneObject& o) {
    return o.addComponent<BoxCollider>(glm::vec3(1), glm::vec3(1, 0, 0));
}
// A sphere cannot stretch, so scale (1, 3, -2) makes the radius 0.5 * 3 = 1.5 on every axis.
Collider& halfSphere(SceneObject& o) { return o.addComponent<SphereCollider>(0.5f); }
// The height of 4 includes the round caps, so the half length along X is 2, not 2.5.
Collider& capsuleAlongX(SceneObject& o) {
    return o.addComponent<CapsuleCollider>(0.5f, 4.0f, CapsuleDirection::X);
}
// A height of 1 is less than the 2 that the caps alone need, so the bounds are those of a sphere
// of radius 1.
Collider& shortCapsule(SceneObject& o) { return o.addComponent<CapsuleCollider>(1.0f, 1.0f); }

INSTANTIATE_TEST_SUITE_P(
    Shapes, ColliderBounds,
    ::testing::Values(
        BoundsCase{"BoxWithCentre", {1, 2, 3}, {0, 0, 0}, {1, 1, 1}, offCentreBox, {2, 2, 3}, {1, 2, 3}},
        BoundsCase{"BoxTurnedAndScaled",
                   {0, 0, 0},
                   {0, 90, 0},
                   {2, 1, 1},
                   unitBoxBeside,
                   {0, 0, -2},
                   {0.5f, 0.5f, 1}},
        BoundsCase{"SphereTakesTheLargestScale",
                   {0, 5, 0},
                   {0, 0, 0},
                   {1, 3, -2},
                   halfSphere,
                   {0, 5, 0},
                   {1.5f, 1.5f, 1.5f}},
        BoundsCase{
            "CapsuleAlongX", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, capsuleAlongX, {0, 0, 0}, {2, 0.5f, 0.5f}},
        BoundsCase{
            "ShortCapsuleIsASphere", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, shortCapsule, {0, 0, 0}, {1, 1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsFixture, BoundsIncludeTheParentsScale) {
    SceneObject& parent = objectAt("parent", {0, 0, 0});
    parent.transform().setLocalScale({2, 2, 2});
    SceneObject& child = objectAt("child", {0, 0, 0});
    // false keeps the child's local scale at 1, so its world scale becomes the parent's 2. The
    // local offset 5 grows to 10 and the half size 0.5 to 1.
    child.transform().setParent(&parent.transform(), false);
    child.transform().setLocalPosition({0, 5, 0});
    const Bounds bounds = child.addComponent<BoxCollider>().bounds();
    expectNear(bounds.center, {0, 10, 0});
    expectNear(bounds.extents, {1, 1, 1});
    EXPECT_TRUE(bounds.contains({0.9f, 10.9f, -0.9f}));
    EXPECT_FALSE(bounds.contains({0, 11.1f, 0}));
}

TEST_F(PhysicsFixture, AttachedRigidbodyIsTheNearestOneUp) {
    SceneObject& object = objectAt("body", {0, 0, 0});
    Collider& collider = object.addComponent<BoxCollider>();
    EXPECT_EQ(collider.attachedRigidbody(), nullptr);
    Rigidbody& body = object.addComponent<Rigidbody>();
    EXPECT_EQ(collider.attachedRigidbody(), &body);
    SceneObject& child = objectAt("child", {0, 0, 0});
    child.transform().setParent(&object.transform());
    Collider& childCollider = child.addComponent<SphereCollider>();
    EXPECT_EQ(childCollider.attachedRigidbody(), &body);
    Rigidbody& own = child.addComponent<Rigidbody>();
    EXPECT_EQ(childCollider.attachedRigidbody(), &own);
    // No step follows, so a body marked for destruction must already be passed over and the
    // parent's found again.
    SceneObject::destroy(own);
    EXPECT_EQ(childCollider.attachedRigidbody(), &body);
}

TEST_F(PhysicsFixture, TakesPartOnlyWhileEnabledActiveAndAlive) {
    SceneObject& object = objectAt("o", {0, 0, 0});
    Collider& collider = object.addComponent<SphereCollider>();
    EXPECT_TRUE(collider.takesPart());
    collider.setEnabled(false);
    EXPECT_FALSE(collider.takesPart());
    collider.setEnabled(true);
    object.setActive(false);
    EXPECT_FALSE(collider.takesPart());
    object.setActive(true);
    // Destruction comes last because it cannot be undone; the switches before it are put back so
    // that one cause is tested at a time.
    SceneObject::destroy(object);
    EXPECT_FALSE(collider.takesPart());
}

TEST_F(PhysicsFixture, BadShapeValuesAreRefused) {
    ConsoleCapture console;
    SceneObject& object = objectAt("o", {0, 0, 0});
    auto& box = object.addComponent<BoxCollider>(glm::vec3(2, -3, 4));
    EXPECT_EQ(box.size(), glm::vec3(2, 3, 4));  // a mirrored box is the same box
    // One bad component rejects the whole vector: the valid 1s in y and z are not taken either.
    box.setSize({NAN, 1, 1});
    box.setCenter({0, INFINITY, 0});
    EXPECT_EQ(box.size(), glm::vec3(2, 3, 4));
    EXPECT_EQ(box.center(), glm::vec3(0.0f));
    auto& capsule = object.addComponent<CapsuleCollider>();
    capsule.setDirection(static_cast<CapsuleDirection>(7));
    capsule.setRadius(NAN);
    EXPECT_EQ(capsule.direction(), CapsuleDirection::Y);
    EXPECT_EQ(capsule.radius(), 0.5f);
    EXPECT_TRUE(console.contains(LogChannel::Warning, "Collider: size must be finite"));
    EXPECT_TRUE(console.contains(LogChannel::Warning, "CapsuleCollider: direction must be X, Y or Z"));
    engine.stepFrames(2);  // the world copes with what was kept
}

TEST_F(PhysicsFixture, NonFinitePoseKeepsTheColliderOut) {
    ConsoleCapture console;
    SceneObject& lost = objectAt("lost", {0, 0, 5});
    lost.addComponent<SphereCollider>(1.0f);
    lost.addComponent<Rigidbody>();
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit));
    lost.transform().setPosition({NAN, 0, 5});
    engine.stepFrames(3);
    EXPECT_FALSE(Physics::raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit));
    // Three frames give two messages, so the body and the collider are reported once and not once
    // per frame.
    EXPECT_EQ(console.count("Physics: 'lost' is placed at a non-finite pose; it takes no part"),
              2u);  // body, collider
    lost.transform().setPosition({0, 0, 5});
    // A valid pose brings the collider back by the next raycast, with no step between.
    EXPECT_TRUE(Physics::raycast(Ray{{0, 0, 0}, {0, 0, 1}}, hit));
}

}  // namespace
