#pragma once
// A short shake of the camera it sits on: a decaying wobble added to the
// camera's position after everything else has moved it, and taken off again
// next frame, so the camera's own path (and anything that reads it) stays as
// it was. Only during the fall; the landing swing moves the camera alone.

#include <glm/vec3.hpp>

#include "platform/core/object_ref.hpp"
#include "platform/scene/component.hpp"

namespace skydive {

class PlayerController;

class CameraShake : public platform::Component {
public:
    static constexpr float kSeconds = 0.35f;
    static constexpr float kAmplitude = 0.35f;  // units, at the start

    platform::ObjectRef<PlayerController> player;  // scene: no shake once it is on the ground

    void kick();
    bool shaking() const { return _left > 0.0f; }
    glm::vec3 offset() const { return _applied; }

protected:
    void lateUpdate() override;

private:
    float _left = 0.0f;
    glm::vec3 _applied{0.0f};
};

}  // namespace skydive
