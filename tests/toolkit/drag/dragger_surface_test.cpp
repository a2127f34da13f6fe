/*
 * Checks that a dragged object lands where the camera's ray through the pointer meets a surface,
 * and that it turns towards the surface's normal by a bounded angle per frame when rotation is
 * asked for. The fixture sets up a camera over a tilted slab; the tests press the scripted
 * pointer, step the engine and compare the object's transform with geometry or with a raycast of
 * their own. Pivots that shift the aim, the draggable switch, the click callback and the two
 * rotation helpers are covered as well.
 */
#include "toolkit/drag/dragger_surface.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include <glm/glm.hpp>

#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/box_collider.hpp"
#include "platform/physics/physics.hpp"
#include "platform/render/camera.hpp"
#include "platform/scene/scene_object.hpp"

namespace toolkit {
namespace {

using platform::Input;
using platform::SceneObject;

float degreesBetween(glm::vec3 a, glm::vec3 b) {
    // Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN.
    // The clamp prevents that.
    return glm::degrees(std::acos(std::clamp(glm::dot(glm::normalize(a), glm::normalize(b)), -1.0f, 1.0f)));
}

// A main camera 10 units up looking straight down on a slab 8 wide tilted 30 degrees about Z.
class DraggerSurfaceTest : public ::testing::Test {
protected:
    DraggerSurfaceTest() {
        SceneObject& eye = SceneObject::create("Main Camera");
        eye.setTag("MainCamera");
        eye.transform().setPosition({0.0f, 10.0f, 0.0f});
        eye.transform().setEulerAngles({90.0f, 0.0f, 0.0f});
        camera = &eye.addComponent<platform::Camera>();
        slope.transform().setEulerAngles({0.0f, 0.0f, 30.0f});
        slope.addComponent<platform::BoxCollider>(glm::vec3(8.0f, 1.0f, 8.0f));
        // Well off the slope, so a drag that did nothing can be told from one that worked.
        dragged.transform().setPosition({5.0f, 5.0f, 5.0f});
    }

    // Where the slope is under a pixel, as the camera sees it.
    glm::vec3 slopeUnder(glm::vec2 pixel) const {
        platform::RaycastHit hit;
        // This ray takes whatever collider it meets first, so the helper suits tests in which the
        // dragged object has none.
        EXPECT_TRUE(platform::Physics::raycast(camera->screenPointToRay(pixel), hit));
        return hit.point;
    }
    static void expectNear(glm::vec3 got, glm::vec3 want) {
        EXPECT_NEAR(got.x, want.x, 1e-3f);
        EXPECT_NEAR(got.y, want.y, 1e-3f);
        EXPECT_NEAR(got.z, want.z, 1e-3f);
    }

    platform::Engine engine;
    platform::Camera* camera = nullptr;
    // Both objects are created before the constructor body runs, which sets them up.
    SceneObject& slope = SceneObject::create("slope");
    SceneObject& dragged = SceneObject::create("dragged");
    const glm::vec2 centre{540.0f, 960.0f};
    // Turning (0, 1, 0) by 30 degrees about Z gives (-sin 30, cos 30, 0).
    const glm::vec3 slopeNormal{-0.5f, std::sqrt(3.0f) / 2.0f, 0.0f};
};

TEST_F(DraggerSurfaceTest, SitsOnTheSlopeAndTiltsTenDegreesAFrame) {
    DraggerSurface& dragger = DraggerSurface::DragObject(dragged, 0.0f, 0.0f, 0.0f, true);
    Input::scripted().press(centre);
    // The full 30 degrees take three steps of 10. The fourth frame shows that the turn stops
    // there.
    const float expectedTilt[] = {10.0f, 20.0f, 30.0f, 30.0f};
    for (float tilt : expectedTilt) {
        engine.step();
        // The top face lies 0.5 from the slab's centre along its normal. Straight above the centre
        // that is 0.5 / cos 30, about 0.577, and the position is there from the first frame while
        // the tilt still catches up.
        expectNear(dragged.transform().position(), {0.0f, 0.5f / std::cos(glm::radians(30.0f)), 0.0f});
        EXPECT_NEAR(degreesBetween(dragged.transform().up(), {0, 1, 0}), tilt, 1e-2f);
    }
    EXPECT_NEAR(degreesBetween(dragged.transform().up(), slopeNormal), 0.0f, 1e-2f);
    EXPECT_NEAR(degreesBetween(dragger.targetRotation * glm::vec3(0, 1, 0), slopeNormal), 0.0f, 1e-2f);
}

TEST_F(DraggerSurfaceTest, ThePivotsShiftTheAimingPoint) {
    struct Case {
        glm::vec3 pivots;
        glm::vec2 aim;  // pixels
    };
    // One pivot unit shifts the aim by 150 pixels: X gives 540 + 150 = 690, and Z moves it
    // vertically, 960 + 150 = 1110. In the last case 540 - 300 = 240 and 960 - 150 = 810.
    const Case cases[] = {
        {{1.0f, 0.0f, 0.0f}, {690.0f, 960.0f}},
        {{0.0f, 0.0f, 1.0f}, {540.0f, 1110.0f}},
        {{-2.0f, 7.0f, -1.0f}, {240.0f, 810.0f}},  // pivotY is not used
    };
    for (const Case& c : cases) {
        DraggerSurface& dragger =
            DraggerSurface::DragObject(dragged, c.pivots.x, c.pivots.y, c.pivots.z, false);
        Input::scripted().press(centre);
        engine.step();
        EXPECT_EQ(dragger.mouse, glm::vec3(c.aim, 0.0f));
        expectNear(dragged.transform().position(), slopeUnder(c.aim));
        Input::scripted().release(centre);
        engine.step();
    }
}

TEST_F(DraggerSurfaceTest, TheObjectsOwnColliderDoesNotStopTheRay) {
    dragged.transform().setPosition({0.0f, 3.0f, 0.0f});  // right under the camera
    // The unit box reaches up to 3.5, between the camera at 10 and the slope at about 0.577. If
    // the ray stopped at it, the object would land on its own collider instead of the slope, and
    // several frames would let such an error build up.
    dragged.addComponent<platform::BoxCollider>(glm::vec3(1.0f));
    DraggerSurface::DragObject(dragged, 0.0f, 0.0f, 0.0f, true);
    Input::scripted().press(centre);
    engine.stepFrames(3);
    expectNear(dragged.transform().position(), {0.0f, 0.5f / std::cos(glm::radians(30.0f)), 0.0f});
}

TEST_F(DraggerSurfaceTest, WithoutRotationOnlyThePositionFollows) {
    dragged.transform().setEulerAngles({0.0f, 45.0f, 0.0f});
    const glm::quat before = dragged.transform().rotation();
    DraggerSurface::DragObject(dragged, 0.0f, 0.0f, 0.0f, false);
    Input::scripted().press(centre);
    engine.stepFrames(2);
    // A quaternion and its negative are the same rotation, hence the absolute value.
    EXPECT_NEAR(std::abs(glm::dot(dragged.transform().rotation(), before)), 1.0f, 1e-5f);
    expectNear(dragged.transform().position(), slopeUnder(centre));
}

TEST_F(DraggerSurfaceTest, NothingUnderTheAimOrNotDraggableLeavesTheObjectAlone) {
    DraggerSurface::DragObject(dragged, 20.0f, 0.0f, 0.0f, true);  // 3000 pixels off: sky
    Input::scripted().press(centre);
    engine.step();
    expectNear(dragged.transform().position(), {5.0f, 5.0f, 5.0f});

    // The button is still held and the aim is back on the slope, so the switch alone keeps the
    // object in place.
    DraggerSurface::DragObject(dragged, 0.0f, 0.0f, 0.0f, true);
    EXPECT_TRUE(DraggerSurface::SetDraggable(dragged, false));
    engine.step();
    expectNear(dragged.transform().position(), {5.0f, 5.0f, 5.0f});

    SceneObject& bare = SceneObject::create("bare");
    EXPECT_FALSE(DraggerSurface::SetDraggable(bare, false));
    EXPECT_EQ(bare.getComponent<DraggerSurface>(), nullptr);
}

TEST_F(DraggerSurfaceTest, ReleasingCallsOnClickEvenWithoutMovement) {
    int clicks = 0;
    DraggerSurface& dragger =
        DraggerSurface::DragObject(dragged, 20.0f, 0.0f, 0.0f, true, [&clicks] { ++clicks; });
    Input::scripted().press(centre);
    engine.step();
    Input::scripted().release(centre);
    engine.step();
    EXPECT_EQ(clicks, 1);
    // The short form keeps the callback.
    DraggerSurface::DragObject(dragged, 0.0f, 0.0f, 0.0f, false);
    EXPECT_TRUE(static_cast<bool>(dragger.onClick));
}

TEST(DraggerSurfaceRotations, FromToAndRotateTowards) {
    const glm::vec3 up{0, 1, 0};
    struct Case {
        glm::vec3 to;
        float degrees;
    };
    // The target of length 3 shows that length does not matter. For opposite directions the cross
    // product is zero and gives no axis, yet the turn must still be 180 degrees.
    const Case cases[] = {{{0, 1, 0}, 0.0f}, {{1, 0, 0}, 90.0f}, {{0, 0, -3}, 90.0f}, {{0, -1, 0}, 180.0f}};
    for (const Case& c : cases) {
        const glm::quat q = fromToRotation(up, c.to);
        EXPECT_NEAR(degreesBetween(q * up, c.to), 0.0f, 1e-3f);
        // A unit quaternion turns by twice the arc cosine of |w|: 0.7071 gives 45, doubled 90. The
        // min keeps rounding from pushing acos out of its range.
        EXPECT_NEAR(glm::degrees(2.0f * std::acos(std::min(1.0f, std::abs(q.w)))), c.degrees, 1e-2f);
    }
    const glm::quat target = fromToRotation(up, {1, 0, 0});
    const glm::quat step = rotateTowards({1, 0, 0, 0}, target, 10.0f);
    EXPECT_NEAR(degreesBetween(step * up, up), 10.0f, 1e-3f);
    // About 80 degrees remain and 100 are allowed, so the turn must end on the target rather than
    // pass it.
    const glm::quat arrived = rotateTowards(step, target, 100.0f);
    EXPECT_NEAR(std::abs(glm::dot(arrived, target)), 1.0f, 1e-6f);
}

}  // namespace
}  // namespace toolkit
