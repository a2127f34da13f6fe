/*
 * Turns pointer input into clicks and long-press drags on scene objects. The static setters attach
 * a clicker and store callbacks, and each clicker's update then follows a press from button down,
 * through holding, to release. hitTest decides whether the press is this object's, and the time
 * and distance since then decide between click and drag. The press time and the flags in
 * ClickerShared are common to all clickers of an engine, while the followed press and drag state
 * belong to each one.
 */
#include "toolkit/input/clicker.hpp"

#include <cmath>
#include <utility>

#include <glm/glm.hpp>

#include "platform/app/screen.hpp"
#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/physics.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/render/camera.hpp"
#include "platform/scene/get_or_add_component.hpp"
#include "platform/scene/scene_object.hpp"
#include "toolkit/misc/misc.hpp"

namespace toolkit {

namespace {

// Per engine, so every test (and every run) starts with the flags as the app does.
struct ClickerShared {
    bool clickEnabled = true;
    bool anyItemSelected = false;
    std::int64_t clickTime = 0;
    bool UIClicked = false;
};

ClickerShared& shared() { return platform::Engine::current().service<ClickerShared>(); }

// Width units on both axes keep distances the same in every direction.
glm::vec2 pointerInWidthUnits() {
    const float width = static_cast<float>(platform::Screen::width());
    // On a screen 500 pixels wide, 9 pixels of movement count as 18 units, vertically as well as
    // horizontally.
    return platform::Input::mousePosition() * 1000.0f / width;
}

}  // namespace

bool& Clicker::clickEnabled() { return shared().clickEnabled; }
bool& Clicker::anyItemSelected() { return shared().anyItemSelected; }
std::int64_t& Clicker::clickTime() { return shared().clickTime; }
bool& Clicker::UIClicked() { return shared().UIClicked; }

void Clicker::setEnabled(bool enabled) { clickEnabled() = enabled; }

platform::SceneObject* Clicker::hitTest() {
    const platform::Camera* camera = platform::Camera::main();
    if (camera == nullptr) {
        return nullptr;
    }
    const platform::Ray ray = camera->screenPointToRay(platform::Input::mousePosition());
    platform::RaycastHit hit;
    if (!platform::Physics::raycast(ray, hit)) {
        return nullptr;
    }
    if (hit.rigidbody != nullptr) {
        // A clicker is matched by the object returned here, so for a collider that moves with a
        // rigid body it must sit on the body's object, not on the child holding the collider.
        return &hit.rigidbody->sceneObject();
    }
    return hit.sceneObject;
}

Clicker& Clicker::setOnClick(platform::SceneObject& object, Callback action) {
    Clicker& clicker = platform::getOrAddComponent<Clicker>(object);
    // A plain callback wins over one with a parameter, because update tries onClick first; setting
    // the other kind does not clear it.
    clicker.onClick = std::move(action);
    return clicker;
}

Clicker& Clicker::setOnClick(platform::SceneObject& object, ParameterCallback action,
                             std::int32_t parameter) {
    Clicker& clicker = platform::getOrAddComponent<Clicker>(object);
    clicker.onClickWithObj = std::move(action);
    clicker.parameter = parameter;
    return clicker;
}

Clicker& Clicker::setOnDragStarted(platform::SceneObject& object, ObjectCallback action) {
    Clicker& clicker = platform::getOrAddComponent<Clicker>(object);
    clicker.onDragStarted = std::move(action);
    return clicker;
}

Clicker& Clicker::setOnDragging(platform::SceneObject& object, DragCallback action) {
    Clicker& clicker = platform::getOrAddComponent<Clicker>(object);
    clicker.onDragging = std::move(action);
    return clicker;
}

Clicker& Clicker::setOnDragEnd(platform::SceneObject& object, ObjectCallback action) {
    Clicker& clicker = platform::getOrAddComponent<Clicker>(object);
    clicker.onDragEnd = std::move(action);
    return clicker;
}

void Clicker::disableTouchable(platform::SceneObject& object) {
    if (platform::Collider* collider = object.getComponent<platform::Collider>()) {
        collider->setEnabled(false);
    }
}

void Clicker::setClickTimeOut(platform::SceneObject& object, std::int32_t timeout) {
    if (Clicker* clicker = object.getComponent<Clicker>()) {
        clicker->CLICK_TIMEOUT = timeout;
    }
}

void Clicker::setItemClickEnabled(platform::SceneObject& object, bool enabled) {
    if (Clicker* clicker = object.getComponent<Clicker>()) {
        clicker->itemClickEnabled = enabled;
    }
}

// Leaves dragStarted alone, so a drag cut short by a second finger still gets its onDragEnd at the
// release.
void Clicker::clearPress() {
    thisItemClicked = false;
    checkThisItem = false;
    anyItemSelected() = false;
}

void Clicker::update() {
    ClickerShared& flags = shared();
    if (!flags.clickEnabled || !itemClickEnabled) {
        return;
    }
    platform::SceneObject& self = sceneObject();

    if (platform::Input::touchCount() > 1) {
        clearPress();  // a second finger cancels the press
    }

    // The test order means the ray is cast only in the frame the button goes down, not while it is
    // held.
    if (platform::Input::getMouseButtonDown(0) && hitTest() == &self) {
        thisItemClicked = true;
        checkThisItem = true;
        flags.anyItemSelected = true;
        flags.clickTime = Misc::getCurrentMilliSecond();
        const glm::vec2 pointer = pointerInWidthUnits();
        touchX = pointer.x;
        touchY = pointer.y;
    }

    if (platform::Input::getMouseButton(0) && checkThisItem) {
        // Dropping the press also clears thisItemClicked, so the later release cannot count as a
        // click.
        if (flags.UIClicked) {
            clearPress();  // the press belongs to a UI element
        } else if (onDragStarted) {
            const glm::vec2 pointer = pointerInWidthUnits();
            if (dragStarted) {
                if (onDragging) {
                    // Reported each frame of the drag, even with no movement. Moving the reference
                    // point afterwards makes the next report cover only new movement: pointer x at
                    // 100, 104, then 110 gives 4, then 6.
                    onDragging(self, pointer.x - touchX, pointer.y - touchY);
                }
                touchX = pointer.x;
                touchY = pointer.y;
            } else if (Misc::getCurrentMilliSecond() - flags.clickTime > CLICK_TIMEOUT) {
                dragStarted = true;
                onDragStarted(self);
                // Restarting from here keeps any movement made during the wait out of the first
                // onDragging report.
                touchX = pointer.x;
                touchY = pointer.y;
            }
        }
    }

    if (platform::Input::getMouseButtonUp(0)) {
        // With the default of 200, a release after 199 milliseconds can be a click, and a drag can
        // start from 201. A longer press without drag callbacks ends with no callback.
        if (thisItemClicked && Misc::getCurrentMilliSecond() - flags.clickTime < CLICK_TIMEOUT) {
            const glm::vec2 pointer = pointerInWidthUnits();
            const float distance = std::hypot(pointer.x - touchX, pointer.y - touchY);
            // Measured in a straight line from the press: 12 units across and 15 up make about
            // 19.2, inside the default 20, while 15 and 15 make about 21.2 and are no click.
            if (distance < static_cast<float>(CLICK_AREA)) {
                if (onClick) {
                    onClick();
                } else if (onClickWithObj) {
                    onClickWithObj(self, parameter);
                }
            }
        }
        if (dragStarted) {
            // Cleared before the callback, so code run from onDragEnd already sees the drag as
            // over.
            dragStarted = false;
            if (onDragEnd) {
                onDragEnd(self);
            }
        }
        // Comes after the callbacks, so anyItemSelected has not yet been cleared by this clicker
        // while they run.
        clearPress();
    }
}

}  // namespace toolkit
