#pragma once
// The follow camera: during the free fall it descends and drifts at its own
// speeds; when the skydiver's fall ends it swings down and forward into its
// viewing position in one second and then rides along as the skydiver's child.
// A fall that chose no landing point (a missed landing) keeps the camera where
// it is, looking at the skydiver hanging there.

#include <glm/vec3.hpp>

#include "platform/core/object_ref.hpp"
#include "platform/scene/component.hpp"

namespace platform {
class SceneObject;
}

namespace skydive {

class PlayerController;

class CameraController : public platform::Component {
public:
    float movementSpeedY = 0.0f;  // scene: descent during the fall, units per second
    float movementSpeedZ = 0.0f;  // scene: forward drift during the fall, units per second
    bool isChild = false;         // the landing move has been started
    platform::ObjectRef<platform::SceneObject> player;  // scene: carries the PlayerController
    glm::vec3 currentpos{0.0f};                         // the camera's world position when the fall ended

    static constexpr float kDropAtLanding = 38.0f;     // units down
    static constexpr float kAdvanceAtLanding = 30.0f;  // units forward (+Z)
    static constexpr float kTiltAtLanding = 10.0f;     // degrees about X
    static constexpr float kSwingSeconds = 1.0f;

protected:
    void start() override;
    void update() override;

private:
    void swingIntoView();

    platform::ObjectRef<PlayerController> _controller;
};

}  // namespace skydive
