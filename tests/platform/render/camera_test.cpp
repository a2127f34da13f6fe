/*
 * Checks a camera's projection both ways, its aspect ratio and the choice of the main camera. The
 * expected pixels assume a screen of 1080 x 1920 with the origin at the bottom, so its centre is
 * (540, 960). Cameras are placed in a live engine, which the tests step when a destroyed one has
 * to leave the scene.
 */
#include "platform/render/camera.hpp"

#include <gtest/gtest.h>

#include "platform/engine/engine.hpp"
#include "platform/math/rotation.hpp"
#include "platform/app/screen.hpp"
#include "platform/scene/scene_object.hpp"

using namespace platform;

namespace {

void expectNear(glm::vec3 a, glm::vec3 b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

class CameraFixture : public ::testing::Test {
protected:
    Camera& makeCamera(glm::vec3 position, glm::vec3 euler) {
        auto& obj = SceneObject::create("Main Camera");
        obj.setTag("MainCamera");
        obj.transform().setPosition(position);
        obj.transform().setEulerAngles(euler);
        return obj.addComponent<Camera>();
    }
    Engine engine;
};

}  // namespace

TEST_F(CameraFixture, RayThroughTheCentreRunsAlongTheViewAxis) {
    const struct {
        glm::vec3 position;
        glm::vec3 euler;
        bool orthographic;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}, false},
        {{3, 10, -5}, {30, 45, 0}, false},
        {{-2, 1, 7}, {10, 200, 15}, false},
        {{0, 5, 0}, {90, 0, 0}, true},
    };
    for (const auto& c : cases) {
        Camera& cam = makeCamera(c.position, c.euler);
        cam.orthographic = c.orthographic;
        // Half of 1080 x 1920. The centre ray must match the forward vector whatever the pose or
        // projection, so one loop serves the perspective cases and the orthographic one.
        const Ray ray = cam.screenPointToRay({540, 960});
        const glm::vec3 forward = cam.transform().forward();
        expectNear(ray.direction, forward);
        // The origin is on the axis, at the near plane.
        expectNear(ray.origin, c.position + forward * cam.nearClipPlane);
        // The step completes the destruction, so cameras from earlier cases don't pile up in the
        // scene.
        SceneObject::destroy(cam.sceneObject());
        engine.step();
    }
}

TEST_F(CameraFixture, ScreenAxesFollowTheCameraRightAndUp) {
    Camera& cam = makeCamera({1, 2, 3}, {0, 90, 0});  // looking along +X
    // A yaw of 90 degrees makes forward +X, so this point is (11, 2, 3).
    const glm::vec3 ahead = glm::vec3(1, 2, 3) + cam.transform().forward() * 10.0f;
    const glm::vec3 centre = cam.worldToScreenPoint(ahead);
    // The third component is the depth along the view axis in world units, here the 10 units just
    // travelled.
    expectNear(centre, {540, 960, 10});
    const glm::vec3 right = cam.worldToScreenPoint(ahead + cam.transform().right());
    const glm::vec3 up = cam.worldToScreenPoint(ahead + cam.transform().up());
    EXPECT_GT(right.x, centre.x);
    EXPECT_NEAR(right.y, centre.y, 1e-3f);
    EXPECT_GT(up.y, centre.y);
    EXPECT_NEAR(up.x, centre.x, 1e-3f);
    // A ray through a projected point passes through the point.
    const glm::vec3 p{1.5f, 3.0f, 0.0f};
    const glm::vec3 s = cam.worldToScreenPoint(glm::vec3(12, 3, 4));
    const Ray ray = cam.screenPointToRay(glm::vec2(s));
    // Going along the ray by the distance from its origin to the point lands on the point only if
    // the direction is right and has unit length.
    const glm::vec3 hit = ray.pointAt(glm::length(glm::vec3(12, 3, 4) - ray.origin));
    expectNear(hit, {12, 3, 4}, 1e-3f);
    expectNear(cam.screenToWorldPoint(cam.worldToScreenPoint(p + glm::vec3(9, 0, 0))), p + glm::vec3(9, 0, 0),
               1e-3f);
}

TEST_F(CameraFixture, FieldOfViewSpansTheScreenHeight) {
    Camera& cam = makeCamera({0, 0, 0}, {0, 0, 0});
    // The angle is vertical: half of 90 is 45 degrees, whose tangent is 1, so a point 5 up and 5
    // ahead falls on the top row, y = 1920.
    cam.fieldOfView = 90.0f;
    // At 90 degrees the top edge is as far up as it is ahead.
    expectNear(cam.worldToScreenPoint({0, 5, 5}), {540, 1920, 5}, 1e-2f);
    EXPECT_FLOAT_EQ(cam.aspect(), 1080.0f / 1920.0f);
    Screen::setSize(1920, 1080);
    EXPECT_FLOAT_EQ(cam.aspect(), 1920.0f / 1080.0f);
    // Until here the aspect followed the screen size; a value set by hand takes its place.
    cam.setAspect(1.0f);
    EXPECT_FLOAT_EQ(cam.aspect(), 1.0f);
}

TEST_F(CameraFixture, MainIsTheFirstActiveTaggedCamera) {
    EXPECT_EQ(Camera::main(), nullptr);
    auto& untagged = SceneObject::create("side");
    untagged.addComponent<Camera>();
    EXPECT_EQ(Camera::main(), nullptr);
    Camera& first = makeCamera({}, {});
    Camera& second = makeCamera({}, {});
    EXPECT_EQ(Camera::main(), &first);
    first.sceneObject().setActive(false);
    EXPECT_EQ(Camera::main(), &second);
    second.setEnabled(false);
    EXPECT_EQ(Camera::main(), nullptr);
    // Made active again first, so that the null below comes from the pending destruction and not
    // from an inactive object.
    first.sceneObject().setActive(true);
    SceneObject::destroy(first.sceneObject());
    EXPECT_EQ(Camera::main(), nullptr);  // going away already
    engine.step();
    // Three cameras were made and one destroyed. The list still holds the untagged one and the
    // disabled one, both of which main() passes over.
    EXPECT_EQ(Camera::all().size(), 2u);
}
