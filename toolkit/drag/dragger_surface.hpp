#pragma once
// Places its scene object on whatever surface lies under the pointer while the primary button
// is held anywhere: a ray from the main camera through the aiming point finds the surface, and
// the object can tilt toward the surface's slope by at most kMaxTiltPerFrame degrees a frame.
// The object's own colliders (and its children's) never stop the ray, so it does not land
// on itself.

#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/physics/raycast_hit.hpp"
#include "platform/scene/component.hpp"
#include "toolkit/callbacks.hpp"

namespace platform {
class SceneObject;
}

namespace toolkit {

class DraggerSurface : public platform::Component {
public:
    static constexpr float kPivotPixels = 150.0f;     // pixels per unit of pivot
    static constexpr float kMaxTiltPerFrame = 10.0f;  // degrees

    Callback onClick;  // the primary button was released (anywhere)
    // The aiming point's offset from the pointer: pivotX x 150 pixels across, pivotZ x 150
    // pixels up. pivotY is kept but not used.
    float pivotX = 0.0f, pivotY = 0.0f, pivotZ = 0.0f;
    glm::vec3 mouse{0.0f};                 // the aiming point, screen pixels (z = 0)
    glm::quat targetRotation{1, 0, 0, 0};  // takes world up to the surface normal at the hit
    bool isDraggable = true;
    bool isRotation = true;  // tilt toward the surface normal

    // Get the object's DraggerSurface, adding one when it has none, and set it up.
    static DraggerSurface& DragObject(platform::SceneObject& object, float pivotX, float pivotY, float pivotZ,
                                      bool isRotation, Callback action);
    static DraggerSurface& DragObject(platform::SceneObject& object, float pivotX, float pivotY, float pivotZ,
                                      bool isRotation);
    // Acts on a DraggerSurface a DragObject call attached; false (and nothing) without one.
    static bool SetDraggable(platform::SceneObject& object, bool isDraggable);

protected:
    void update() override;

private:
    std::vector<platform::RaycastHit> _hits;  // reused: no allocation per dragged frame
};

// The shortest rotation taking direction `from` to direction `to`.
glm::quat fromToRotation(glm::vec3 from, glm::vec3 to);
// `from` turned toward `to` by at most maxDegrees.
glm::quat rotateTowards(glm::quat from, glm::quat to, float maxDegrees);

}  // namespace toolkit
