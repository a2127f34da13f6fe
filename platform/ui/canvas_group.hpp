#pragma once
// Alpha and interaction for a UI element and everything below it. Nested
// groups multiply, up to a group that ignores its parents.

#include "platform/scene/component.hpp"

namespace platform {

class SceneObject;

class CanvasGroup : public Component {
public:
    float alpha = 1.0f;
    bool interactable = true;    // selectables below it (buttons) react
    bool blocksRaycasts = true;  // graphics below it can be hit by the pointer
    bool ignoreParentGroups = false;

    // Product of the alphas of the active groups over `object` (itself included).
    static float effectiveAlpha(const SceneObject& object);
    static bool allowsRaycasts(const SceneObject& object);
    static bool allowsInteraction(const SceneObject& object);
};

}  // namespace platform
