#pragma once
// Delivers the pointer to the UI at the start of every frame, right after
// input is read: for each mouse button, pointer-down to the topmost element
// hit (inactive objects, disabled graphics, non-targets and groups that do
// not block raycasts are passed through), pointer-up to whatever took the
// press, and a click when the release lands on the same click handler.
// Created by the first canvas; one per engine.

#include <array>

#include <glm/glm.hpp>

#include "platform/core/object_ref.hpp"
#include "platform/ui/pointer_handlers.hpp"

namespace platform {

class SceneObject;

class EventSystem {
public:
    static EventSystem& current();

    // The topmost raycast-target element under a screen point, or null.
    SceneObject* raycast(glm::vec2 screenPoint);
    // Whether the pointer is over an element that would take a press.
    bool isPointerOverElement();
    // The object holding a press of a button, or null.
    SceneObject* pressedObject(int button) const;

private:
    // Run once per frame after input is read, from the hook current() attaches.
    void process();

    struct Press {
        ObjectRef<SceneObject> target;  // receives up; compared for click
        ObjectRef<SceneObject> raw;
        glm::vec2 pressPosition{0.0f};
        bool active = false;
    };
    void collect(SceneObject& object, glm::vec2 point, SceneObject*& top);

    std::array<Press, 3> _presses{};
    bool _attached = false;
};

}  // namespace platform
