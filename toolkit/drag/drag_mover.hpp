#pragma once
// Moves its scene object by the pointer's movement while the primary button is held anywhere
// on the screen: the horizontal pointer axis ("Mouse X") drives X, the vertical one
// ("Mouse Y") drives both Y and Z, each through its own gain, on game time. Optional limits
// hold each axis in a range.

#include "platform/scene/component.hpp"
#include "toolkit/callbacks.hpp"

#include <glm/vec3.hpp>

namespace platform {
class SceneObject;
}

namespace toolkit {

class DragMover : public platform::Component {
public:
    Callback onButtonUp;    // the primary button was released (anywhere)
    Callback onButtonDown;  // the primary button was pressed (anywhere)
    bool isDraggable = true;
    // World units per second per unit of pointer-axis movement.
    float speedX = 0.0f, speedY = 0.0f, speedZ = 0.0f;
    float posX = 0.0f, posY = 0.0f;  // the pointer axes read this frame
    // World limits per axis, upper then lower; an axis whose upper limit is 0 is free.
    float limitPosX = 0.0f, limitNegX = 0.0f;
    float limitPosY = 0.0f, limitNegY = 0.0f;
    float limitPosZ = 0.0f, limitNegZ = 0.0f;
    glm::vec3 nextPosition{0.0f};

    // Get the object's DragMover, adding one when it has none; set the gains (and callbacks).
    static DragMover& DragObject(platform::SceneObject& object, float speedX, float speedY, float speedZ);
    static DragMover& DragObject(platform::SceneObject& object, float speedX, float speedY, float speedZ,
                                 Callback onButtonDown, Callback onButtonUp);
    // Act on a DragMover a DragObject call attached; false (and nothing changes) without one.
    static bool SetDraggable(platform::SceneObject& object, bool isDraggable);
    static bool LimitPositions(platform::SceneObject& object, float posX, float negX, float posY, float negY,
                               float posZ, float negZ);

protected:
    void update() override;
};

}  // namespace toolkit
