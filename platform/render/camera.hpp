#pragma once
// A view into the world. Camera space follows the engine's convention (+X
// right, +Y up, +Z forward); viewMatrix() flips Z so that projectionMatrix()
// is the usual OpenGL one (a mirror: the renderer flips its face winding).
// Screen pixels have their origin at the bottom-left corner.

#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "platform/math/ray.hpp"
#include "platform/scene/component.hpp"

namespace platform {

class Camera : public Component {
public:
    // The first active, enabled camera whose object is tagged "MainCamera"; null when none.
    static Camera* main();
    // Every awake camera, in the order they woke.
    static const std::vector<Camera*>& all();

    float fieldOfView = 60.0f;     // vertical, degrees
    float nearClipPlane = 0.3f;    // world units
    float farClipPlane = 1000.0f;  // world units
    bool orthographic = false;
    float orthographicSize = 5.0f;  // half the view height, world units
    glm::vec4 backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
    int depth = 0;  // cameras draw in increasing depth

    // Width / height: the screen's unless set.
    float aspect() const;
    void setAspect(float aspect) { _aspect = aspect; }
    void resetAspect() { _aspect.reset(); }
    glm::vec2 pixelSize() const;  // the screen, in pixels

    glm::mat4 viewMatrix() const;
    glm::mat4 projectionMatrix() const;

    // Ray from the near plane through a pixel, in world space.
    Ray screenPointToRay(glm::vec2 pixel) const;
    // x, y in pixels; z = distance in front of the camera along its forward axis, world units.
    glm::vec3 worldToScreenPoint(glm::vec3 world) const;
    // Inverse of worldToScreenPoint.
    glm::vec3 screenToWorldPoint(glm::vec3 pixelAndDepth) const;

protected:
    void awake() override;
    void onDestroy() override;

private:
    std::optional<float> _aspect;
};

}  // namespace platform
