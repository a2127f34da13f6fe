/*
 * Steps a physics engine by hand and checks how a rigid body moves under gravity, forces, drag,
 * contacts and outside changes to its transform. A test typically places a ball, changes settings
 * on the returned body, runs a number of fixed steps and compares position and velocity with
 * values worked out from the step length. Those expectations rest on one integration order: a step
 * updates the velocity first and then moves the body with the new velocity. Settings and forces
 * take effect in the steps that follow them, so the order of setters and step calls is part of
 * what is tested.
 */
#include "platform/physics/rigidbody.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>

#include <glm/gtc/quaternion.hpp>

#include "platform/core/console.hpp"
#include "platform/physics/box_collider.hpp"
#include "platform/physics/physics.hpp"
#include "platform/physics/sphere_collider.hpp"
#include "physics_fixture.hpp"

using namespace platform;
using physics_test::PhysicsFixture;

namespace {

// Must match the world's default gravity, since the tests that use it never set one.
constexpr float kGravity = 9.81f;

class RigidbodyTest : public PhysicsFixture {
protected:
    // Adds the collider before the body, so the body has a shape from its first step. The
    // reference belongs to the object's component; callers reach the object through it.
    Rigidbody& ball(glm::vec3 at, float radius = 0.5f) {
        SceneObject& object = objectAt("ball", at);
        object.addComponent<SphereCollider>(radius);
        return object.addComponent<Rigidbody>();
    }
};

TEST_F(RigidbodyTest, FallsAsInFreeFall) {
    Rigidbody& body = ball({3, 100, -2});
    engine.stepFrames(50);  // one second of fixed steps
    ASSERT_NEAR(engine.time().fixedTime, 1.0, 1e-6);
    const glm::vec3 p = body.transform().position();
    // With velocity updated first, 50 steps of 0.02 s drop the ball 9.81 * 0.0004 * 1275 = 5.00 m,
    // against 4.905 m for the exact parabola. The tolerance of 0.2 covers that gap.
    EXPECT_NEAR(p.y, 100.0f - 0.5f * kGravity, 0.2f);  // the step scheme lags the parabola a little
    EXPECT_NEAR(p.x, 3.0f, 1e-4f);
    EXPECT_NEAR(p.z, -2.0f, 1e-4f);
    EXPECT_NEAR(body.velocity().y, -kGravity, 0.01f);
}

TEST_F(RigidbodyTest, GravitySwitchesAtRunTime) {
    Rigidbody& body = ball({0, 10, 0});
    body.setUseGravity(false);
    engine.stepFrames(25);
    // Exact comparison is deliberate: with no force acting, not even rounding may shift the body.
    EXPECT_EQ(body.transform().position(), glm::vec3(0, 10, 0));
    EXPECT_EQ(body.velocity(), glm::vec3(0.0f));

    body.setUseGravity(true);
    engine.stepFrames(25);
    EXPECT_NEAR(body.velocity().y, -0.5f * kGravity, 0.01f);
    // Half a second of falling covers about 1.27 m, so a drop of 1 m is a bound with some margin.
    EXPECT_LT(body.transform().position().y, 10.0f - 1.0f);

    // Off again: no more acceleration, the body coasts at the speed it had.
    body.setUseGravity(false);
    const float coasting = body.velocity().y;
    const float y = body.transform().position().y;
    engine.stepFrames(10);
    EXPECT_NEAR(body.velocity().y, coasting, 1e-4f);
    // The coasting speed is near -4.9, so ten steps of 0.02 s should lower the body by about 0.98
    // m.
    EXPECT_NEAR(body.transform().position().y, y + coasting * 10 * kStep, 1e-3f);
}

TEST_F(RigidbodyTest, WorldGravityCanPointAnywhere) {
    Physics::setGravity({0, 0, -5});
    EXPECT_EQ(Physics::gravity(), glm::vec3(0, 0, -5));
    Rigidbody& body = ball({0, 0, 0});
    engine.stepFrames(50);
    EXPECT_NEAR(body.velocity().z, -5.0f, 0.01f);
    EXPECT_NEAR(body.velocity().y, 0.0f, 1e-5f);
}

// One row per force mode. For a push of 10 on 2 kg over 0.02 s, Force gives 10 / 2 * 0.02 = 0.1,
// Acceleration ignores mass and gives 0.2, Impulse ignores time and gives 5, and VelocityChange
// ignores both and gives 10.
struct ForceCase {
    const char* name;
    std::optional<ForceMode> mode;  // none: the default argument
    float velocityAfterOneStep;     // for (10, 0, 0) on 2 kg over one 0.02 s step
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// ForceCase.
void PrintTo(const ForceCase& c, std::ostream* out) { *out << c.name; }

// Adds the parameter to the existing fixture through WithParamInterface, which keeps ball() usable
// in the parameterised test.
class ForceModes : public RigidbodyTest, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(ForceModes, ChangeVelocityAsTheModeSays) {
    const ForceCase& c = GetParam();
    Rigidbody& body = ball({0, 0, 0});
    body.setUseGravity(false);
    // A mass other than 1 is needed here; with 1 kg, Force and Acceleration would give the same
    // result, and so would Impulse and VelocityChange.
    body.setMass(2.0f);
    if (c.mode) {
        body.addForce({10, 0, 0}, *c.mode);
    } else {
        body.addForce({10, 0, 0});
    }
    engine.step();
    EXPECT_NEAR(body.velocity().x, c.velocityAfterOneStep, 1e-5f);
    // Every mode acts once: the next step keeps the velocity.
    engine.step();
    EXPECT_NEAR(body.velocity().x, c.velocityAfterOneStep, 1e-5f);
    // Both steps move at the full new speed, so Impulse ends at 2 * 0.02 * 5 = 0.2. Moving before
    // the velocity update would give only half of that.
    EXPECT_NEAR(body.transform().position().x, 2 * kStep * c.velocityAfterOneStep, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(All, ForceModes,
                         ::testing::Values(ForceCase{"Force", ForceMode::Force, 0.1f},
                                           ForceCase{"Acceleration", ForceMode::Acceleration, 0.2f},
                                           ForceCase{"Impulse", ForceMode::Impulse, 5.0f},
                                           ForceCase{"VelocityChange", ForceMode::VelocityChange, 10.0f},
                                           ForceCase{"DefaultIsForce", std::nullopt, 0.1f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RigidbodyTest, ForcesAddUpWithinAStep) {
    Rigidbody& body = ball({0, 0, 0});
    body.setUseGravity(false);
    body.addForce({50, 0, 0});
    body.addForce({0, 0, 50});
    body.addForce({-1, 0, 0}, ForceMode::VelocityChange);
    engine.step();
    // Relies on a default mass of 1: the force adds 50 * 0.02 = 1 and the velocity change takes 1
    // away, leaving 0 on x while z keeps its 1.
    EXPECT_NEAR(body.velocity().x, 50 * kStep - 1.0f, 1e-5f);
    EXPECT_NEAR(body.velocity().z, 50 * kStep, 1e-5f);
}

TEST_F(RigidbodyTest, DragSlowsTheBodyEachStep) {
    Rigidbody& body = ball({0, 0, 0});
    body.setUseGravity(false);
    body.setDrag(2.0f);
    body.setVelocity({10, 0, 0});
    engine.stepFrames(3);
    // Each step divides the speed by 1 + drag * step, here 1.04, giving about 8.89 after three
    // steps. The tolerance is tight enough to reject exponential decay (8.87) or multiplying by
    // 0.96 (8.85).
    EXPECT_NEAR(body.velocity().x, 10.0f / std::pow(1.0f + 2.0f * kStep, 3.0f), 1e-4f);
}

TEST_F(RigidbodyTest, RestsOnAStaticGround) {
    // The box is 1 high and centred at -0.5, so its top lies at y = 0 and a ball of radius 0.5
    // should settle with its centre at 0.5.
    objectAt("ground", {0, -0.5f, 0}).addComponent<BoxCollider>(glm::vec3(20, 1, 20));
    Rigidbody& body = ball({0, 3, 0});
    engine.stepFrames(150);
    EXPECT_NEAR(body.transform().position().y, 0.5f, 0.05f);
    EXPECT_NEAR(body.velocity().y, 0.0f, 0.05f);
}

TEST_F(RigidbodyTest, KinematicBodyFollowsItsTransformAndIgnoresForces) {
    Rigidbody& body = ball({0, 5, 0});
    body.setIsKinematic(true);
    // The impulse must be dropped, not stored: if it came back once the body is dynamic again, the
    // final check for falling would fail.
    body.addForce({0, 1000, 0}, ForceMode::Impulse);
    engine.stepFrames(10);
    EXPECT_EQ(body.transform().position(), glm::vec3(0, 5, 0));
    body.transform().setPosition({1, 5, 0});
    engine.step();
    EXPECT_EQ(body.transform().position(), glm::vec3(1, 5, 0));

    // Dynamic again, it falls from where its transform put it.
    body.setIsKinematic(false);
    engine.stepFrames(10);
    EXPECT_NEAR(body.transform().position().x, 1.0f, 1e-3f);
    EXPECT_LT(body.transform().position().y, 5.0f);
}

TEST_F(RigidbodyTest, MovingTheTransformTeleportsADynamicBody) {
    Rigidbody& body = ball({0, 10, 0});
    engine.stepFrames(10);
    const float speed = body.velocity().y;
    body.transform().setPosition({4, 50, 0});
    engine.step();
    EXPECT_NEAR(body.transform().position().x, 4.0f, 1e-4f);
    // The teleport keeps the falling speed and is not itself turned into velocity. Ten steps give
    // about -1.96, the next makes it -2.16, and the body ends some 0.043 below 50.
    EXPECT_NEAR(body.transform().position().y, 50.0f + (speed - kGravity * kStep) * kStep, 1e-3f);
}

TEST_F(RigidbodyTest, ConstraintsFreezeAxes) {
    Rigidbody& body = ball({0, 10, 0});
    body.setConstraints(RigidbodyConstraints::FreezePositionY | RigidbodyConstraints::FreezeRotation);
    EXPECT_TRUE(body.freezeRotation());
    body.setAngularVelocity({0, 3, 0});
    body.addForce({1, 0, 0}, ForceMode::VelocityChange);
    engine.stepFrames(10);
    // Gravity is still on, so only the frozen axis holds the height.
    EXPECT_NEAR(body.transform().position().y, 10.0f, 1e-5f);
    EXPECT_NEAR(body.transform().position().x, 10 * kStep, 1e-4f);
    const glm::quat r = body.transform().rotation();
    // The absolute value is used because a quaternion and its negation describe the same rotation.
    EXPECT_NEAR(std::fabs(r.w), 1.0f, 1e-5f);

    body.setFreezeRotation(false);
    body.setAngularVelocity({0, 3, 0});
    engine.stepFrames(10);
    // Turning at 3 rad/s for 0.2 s gives 0.6 rad, so w is near cos(0.3) = 0.955 and clearly below
    // the limit.
    EXPECT_LT(std::fabs(body.transform().rotation().w), 0.99f);
}

TEST_F(RigidbodyTest, CollidersJoinAndLeaveARunningBody) {
    objectAt("ground", {0, -0.5f, 0}).addComponent<BoxCollider>(glm::vec3(20, 1, 20));
    SceneObject& crate = objectAt("crate", {0, 3, 0});
    Rigidbody& body = crate.addComponent<Rigidbody>();
    engine.stepFrames(5);  // no shape yet, but falling
    EXPECT_LT(crate.transform().position().y, 3.0f);
    // The offset puts the box between 1 and 0 below the crate's origin, so the crate comes to rest
    // at y = 1 and not at 0.5.
    auto& box = crate.addComponent<BoxCollider>(glm::vec3(1), glm::vec3(0, -0.5f, 0));
    engine.stepFrames(100);
    EXPECT_NEAR(crate.transform().position().y, 1.0f, 0.05f);  // the box's bottom rests on the ground
    EXPECT_NEAR(body.velocity().y, 0.0f, 0.05f);

    // Destroys only the collider; the crate and its body live on and fall through the ground.
    SceneObject::destroy(box);
    engine.stepFrames(30);
    EXPECT_LT(crate.transform().position().y, 0.0f);  // nothing holds it up any more
}

TEST_F(RigidbodyTest, CollidersBelowABodyNeverMeetIt) {
    SceneObject& diver = objectAt("diver", {0, 5, 0});
    diver.addComponent<BoxCollider>();
    Rigidbody& body = diver.addComponent<Rigidbody>();
    body.setUseGravity(false);
    SceneObject& limb = objectAt("limb", {0, 5.2f, 0});  // overlaps the body's own box
    limb.transform().setParent(&diver.transform());
    // Neither child gets a Rigidbody of its own, so both colliders belong to the diver's body and
    // must produce no contacts or trigger events with it.
    limb.addComponent<SphereCollider>(0.5f);
    auto& log = limb.addComponent<physics_test::TriggerLog>();
    SceneObject& sensor = objectAt("sensor", {0, 5, 0});
    sensor.transform().setParent(&diver.transform());
    sensor.addComponent<SphereCollider>(1.0f).setIsTrigger(true);
    auto& sensorLog = sensor.addComponent<physics_test::TriggerLog>();

    engine.stepFrames(50);
    EXPECT_EQ(diver.transform().position(), glm::vec3(0, 5, 0));  // not pushed by its own limb
    EXPECT_EQ(body.velocity(), glm::vec3(0.0f));
    EXPECT_EQ(log.count(), 0);
    EXPECT_EQ(sensorLog.count(), 0);
}

TEST_F(RigidbodyTest, InactiveBodyStopsAndResumes) {
    Rigidbody& body = ball({0, 10, 0});
    body.setUseGravity(false);
    body.setVelocity({1, 0, 0});
    engine.stepFrames(5);
    body.sceneObject().setActive(false);
    const glm::vec3 parked = body.transform().position();
    engine.stepFrames(5);
    EXPECT_EQ(body.transform().position(), parked);
    body.sceneObject().setActive(true);
    engine.stepFrames(5);
    // Resuming at the old velocity of 1 adds 5 * 0.02 = 0.1; a body that lost its velocity while
    // inactive would stay put.
    EXPECT_NEAR(body.transform().position().x, parked.x + 5 * kStep, 1e-4f);
}

TEST_F(RigidbodyTest, BadValuesAreRefusedAndKeepTheOldOnes) {
    ConsoleCapture console;
    Rigidbody& body = ball({0, 0, 0});
    body.setMass(3.0f);
    body.setMass(0.0f);
    body.setMass(-1.0f);
    // NaN compares false with everything, so a check for mass <= 0 alone would let it through.
    body.setMass(NAN);
    body.setDrag(-2.0f);
    body.setVelocity({NAN, 0, 0});
    body.addForce({INFINITY, 0, 0});
    EXPECT_EQ(body.mass(), 3.0f);
    EXPECT_EQ(body.drag(), 0.0f);
    EXPECT_EQ(body.velocity(), glm::vec3(0.0f));
    EXPECT_EQ(console.count("Rigidbody: mass must be positive and finite"), 3u);
    EXPECT_TRUE(console.contains(LogChannel::Warning, "Rigidbody: force must be finite"));
    // Stepping afterwards shows that no NaN or infinity reached the simulation itself.
    engine.step();
    EXPECT_TRUE(std::isfinite(body.transform().position().y));
}

TEST_F(RigidbodyTest, SecondBodyOnAnObjectIsRefused) {
    ConsoleCapture console;
    Rigidbody& first = ball({0, 10, 0});
    Rigidbody& second = first.sceneObject().addComponent<Rigidbody>();
    // Set on the refused component on purpose: it must not switch off gravity for the first body,
    // which has to keep falling.
    second.setUseGravity(false);
    engine.stepFrames(5);
    EXPECT_TRUE(console.contains("already has a rigid body"));
    EXPECT_LT(first.transform().position().y, 10.0f);  // the first one still rules
}

TEST_F(RigidbodyTest, SettingsBeforeTheFirstStepTakeEffect) {
    SceneObject& object = objectAt("late", {0, 0, 0});
    object.setActive(false);  // no body exists until the object wakes
    object.addComponent<SphereCollider>();
    Rigidbody& body = object.addComponent<Rigidbody>();
    body.setUseGravity(false);
    body.setVelocity({0, 0, 2});
    object.setActive(true);
    engine.stepFrames(10);
    EXPECT_NEAR(body.transform().position().z, 10 * kStep * 2, 1e-4f);
    EXPECT_NEAR(body.transform().position().y, 0.0f, 1e-6f);
}

}  // namespace
