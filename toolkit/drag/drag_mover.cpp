/*
 * Moves a scene object by pointer motion and reports button presses and releases. The static calls
 * do the set-up: DragObject attaches or reuses the component, while SetDraggable and
 * LimitPositions adjust one that is already there. Then update reads those fields, works out a
 * step from the current position, passes each axis through limitAxis and writes the result back.
 */
#include "toolkit/drag/drag_mover.hpp"

#include <algorithm>
#include <utility>

#include "platform/input/input.hpp"
#include "platform/scene/get_or_add_component.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/time/time.hpp"

namespace toolkit {

namespace {

// Clamps only once the object stands at or past a limit, so a step from inside may overshoot
// by one frame and the next brings it back.
float limitAxis(float next, float current, float lower, float upper) {
    if (upper == 0.0f) {
        return next;
    }
    // With limits -2 to 5, a step from 4.9 to 5.3 passes; the next frame starts at 5.3, so a step
    // to 5.6 comes back as 5. From 5, a step inward to 4.7 is kept.
    if (current <= lower || current >= upper) {
        return std::min(std::max(next, lower), upper);
    }
    return next;
}

}  // namespace

DragMover& DragMover::DragObject(platform::SceneObject& object, float speedX, float speedY, float speedZ) {
    DragMover& mover = platform::getOrAddComponent<DragMover>(object);
    mover.speedX = speedX;
    mover.speedY = speedY;
    mover.speedZ = speedZ;
    return mover;
}

DragMover& DragMover::DragObject(platform::SceneObject& object, float speedX, float speedY, float speedZ,
                                 Callback onButtonDown, Callback onButtonUp) {
    // The shorter overload leaves the callbacks of a reused mover in place; this one replaces
    // both.
    DragMover& mover = DragObject(object, speedX, speedY, speedZ);
    mover.onButtonDown = std::move(onButtonDown);
    mover.onButtonUp = std::move(onButtonUp);
    return mover;
}

bool DragMover::SetDraggable(platform::SceneObject& object, bool isDraggable) {
    DragMover* mover = object.getComponent<DragMover>();
    if (mover == nullptr) {
        return false;
    }
    mover->isDraggable = isDraggable;
    return true;
}

bool DragMover::LimitPositions(platform::SceneObject& object, float posX, float negX, float posY, float negY,
                               float posZ, float negZ) {
    DragMover* mover = object.getComponent<DragMover>();
    if (mover == nullptr) {
        return false;
    }
    mover->limitPosX = posX;
    mover->limitNegX = negX;
    mover->limitPosY = posY;
    mover->limitNegY = negY;
    mover->limitPosZ = posZ;
    mover->limitNegZ = negZ;
    return true;
}

void DragMover::update() {
    if (platform::Input::getMouseButton(0) && isDraggable) {
        posX = platform::Input::getAxis("Mouse X");
        posY = platform::Input::getAxis("Mouse Y");
        const float dt = platform::Time::deltaTime();
        const glm::vec3 current = transform().position();
        nextPosition = current + glm::vec3(posX * speedX * dt, posY * speedY * dt, posY * speedZ * dt);
        nextPosition.x = limitAxis(nextPosition.x, current.x, limitNegX, limitPosX);
        nextPosition.y = limitAxis(nextPosition.y, current.y, limitNegY, limitPosY);
        nextPosition.z = limitAxis(nextPosition.z, current.z, limitNegZ, limitPosZ);
        transform().setPosition(nextPosition);
    }
    // Outside the drag test, so both callbacks run even when isDraggable is false. A release and a
    // press seen in one frame are reported in that order.
    if (platform::Input::getMouseButtonUp(0) && onButtonUp) {
        onButtonUp();
    }
    if (platform::Input::getMouseButtonDown(0) && onButtonDown) {
        onButtonDown();
    }
}

}  // namespace toolkit
