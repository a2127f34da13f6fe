#pragma once
// Pointer events of the UI. A component that also derives from one of these
// interfaces receives the event when the pointer acts on its element or on a
// child of it (the nearest such object up from the element hit gets it).

#include <glm/glm.hpp>

namespace platform {

class SceneObject;

struct PointerEventData {
    int button = 0;                                // 0 primary, 1 secondary, 2 middle
    glm::vec2 position{0.0f};                      // pixels, now
    glm::vec2 pressPosition{0.0f};                 // pixels, where the press began
    SceneObject* pointerPress = nullptr;           // the object that took the press
    SceneObject* rawPointerPress = nullptr;        // the element hit by the press
    SceneObject* pointerCurrentRaycast = nullptr;  // the element under the pointer now
};

class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void onPointerDown(const PointerEventData& data) = 0;
};

// Sent to the object that took the press, wherever the pointer is released.
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void onPointerUp(const PointerEventData& data) = 0;
};

// Press and release on the same handler.
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void onPointerClick(const PointerEventData& data) = 0;
};

}  // namespace platform
