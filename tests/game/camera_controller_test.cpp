// The follow camera: the fall at its own speeds, the one-second swing at the
// end of the fall and the ride as the skydiver's child.
#include <gtest/gtest.h>

#include "game/camera_controller.hpp"
#include "game/player_controller.hpp"
#include "tests/game/game_test_support.hpp"
#include "toolkit/tween/mover.hpp"
#include "toolkit/tween/rotater.hpp"

namespace {

using game_test::near;

// The swing and descent figures in the tests are counted from the placements set here, skydiver at
// (3, 60, 40) and camera at (0, 100, 20) pitched 50 degrees, so a change here shifts them.
class CameraControllerTest : public game_test::GameTest {
protected:
    void SetUp() override {
        startEngine();
        platform::SceneObject& diver = platform::SceneObject::create("Skydiver");
        diver.transform().setPosition({3.0f, 60.0f, 40.0f});
        skydiver = &diver.addComponent<skydive::PlayerController>();
        cameraObject = &platform::SceneObject::create("Camera");
        cameraObject->transform().setPosition({0.0f, 100.0f, 20.0f});
        cameraObject->transform().setEulerAngles({50.0f, 0.0f, 0.0f});
        camera = &cameraObject->addComponent<skydive::CameraController>();
        camera->player = &diver;
    }
    // Counts the Mover components on the camera, so a test can tell a move started once from one
    // started again in later frames.
    int movers() const { return static_cast<int>(cameraObject->getComponents<toolkit::Mover>().size()); }

    skydive::PlayerController* skydiver = nullptr;
    platform::SceneObject* cameraObject = nullptr;
    skydive::CameraController* camera = nullptr;
};

TEST_F(CameraControllerTest, DuringTheFallItDescendsAndDriftsAtItsOwnSpeeds) {
    camera->movementSpeedY = 10.0f;
    camera->movementSpeedZ = 2.0f;
    step(60);
    // Sixty frames of 1/60 s make one second: y goes 100 - 10 = 90, z goes 20 + 2 = 22, and x
    // stays.
    EXPECT_TRUE(near(cameraObject->transform().position(), {0.0f, 90.0f, 22.0f}));
    EXPECT_FALSE(camera->isChild);
    EXPECT_EQ(cameraObject->transform().parent(), nullptr);
}

TEST_F(CameraControllerTest, WhenTheFallEndsItSwingsDownAndForwardInOneSecondThenRidesAlong) {
    step();
    // The landing state is set by hand between two steps, so the camera's next update sees the
    // flags and the target together.
    skydiver->isGround = true;
    skydiver->Bnoktasi = true;
    skydiver->PointB = skydiver->transform().position();  // landed already: the glide does not move it
    step();
    EXPECT_TRUE(camera->isChild);
    EXPECT_EQ(camera->currentpos, glm::vec3(0.0f, 100.0f, 20.0f));
    EXPECT_EQ(movers(), 1);
    // The tweens count from the next frame on.
    step(30);
    // The swing is linear: y from 100 to 62 is 81 half way, z from 20 to 50 is 35, and the pitch
    // from 50 to 10 is 30.
    EXPECT_TRUE(near(cameraObject->transform().position(), {0.0f, 81.0f, 35.0f})) << "half way at half time";
    EXPECT_NEAR(cameraObject->transform().eulerAngles().x, 30.0f, 1e-3f);
    EXPECT_EQ(cameraObject->transform().parent(), nullptr);
    EXPECT_EQ(movers(), 1) << "the move is started once";
    step(30);
    EXPECT_TRUE(near(cameraObject->transform().position(), {0.0f, 62.0f, 50.0f}));
    EXPECT_NEAR(cameraObject->transform().eulerAngles().x, 10.0f, 1e-3f);
    EXPECT_EQ(cameraObject->transform().parent(), &skydiver->transform());
    // The finished tween components are looked for one frame after the attachment.
    step();
    EXPECT_EQ(movers(), 0);
    EXPECT_TRUE(cameraObject->getComponents<toolkit::Rotater>().empty());

    // Attached, keeping its world placement, it follows the skydiver from now on.
    skydiver->transform().setPosition(skydiver->transform().position() + glm::vec3(1.0f, -5.0f, 2.0f));
    EXPECT_TRUE(near(cameraObject->transform().position(), {1.0f, 57.0f, 52.0f}));
}

TEST_F(CameraControllerTest, AMissedLandingHoldsTheCameraOnTheHangingSkydiver) {
    camera->movementSpeedY = 6.0f;
    skydiver->counter = 20;  // no landing point: the skydiver stays put
    step();
    skydiver->isGround = true;
    // Taken before any step has seen the ground flag. At speed 6 a single further frame of descent
    // would be 0.1, far beyond the 0.001 tolerance, so the camera must stop in the very next
    // frame. The 90 frames outlast the one-second swing.
    const glm::vec3 held = cameraObject->transform().position();
    step(90);
    EXPECT_FALSE(camera->isChild);
    EXPECT_EQ(movers(), 0);
    EXPECT_TRUE(cameraObject->getComponents<toolkit::Rotater>().empty());
    EXPECT_TRUE(near(cameraObject->transform().position(), held)) << "no more descent, no swing";
    EXPECT_NEAR(cameraObject->transform().eulerAngles().x, 50.0f, 1e-3f);
}

TEST_F(CameraControllerTest, WithoutASkydiverItJustKeepsFalling) {
    platform::SceneObject::destroy(skydiver->sceneObject());
    camera->movementSpeedY = 6.0f;
    step(60);
    // One second at speed 6 ends at 94; the tolerance around 94.1 also admits a fall that is one
    // frame, or 0.1, shorter.
    EXPECT_TRUE(near(cameraObject->transform().position(), {0.0f, 94.0f + 0.1f, 20.0f}, 0.2f));
    EXPECT_FALSE(camera->isChild);
}

}  // namespace
