/*
 * Finds what a drawn element needs in the scene around it: its own rectangle, its canvas and the
 * alpha of its groups.
 */
#include "platform/ui/graphic.hpp"

#include "platform/scene/scene_object.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/canvas_group.hpp"
#include "platform/ui/rect_transform.hpp"

namespace platform {

void Graphic::awake() { rectTransform(); }

RectTransform& Graphic::rectTransform() {
    // The lookup is repeated once the cached component is being destroyed, so a replacement is
    // picked up.
    if (!_rect || _rect->isDestroying()) {
        RectTransform* found = sceneObject().getComponent<RectTransform>();
        _rect = found ? found : &sceneObject().addComponent<RectTransform>();
    }
    return *_rect;
}

glm::vec4 Graphic::effectiveColor() const {
    glm::vec4 c = color;
    c.w *= CanvasGroup::effectiveAlpha(sceneObject());
    return c;
}

Canvas* Graphic::canvas() const {
    // Starting at the object itself lets its own canvas win over a parent's.
    for (const Transform* t = &transform(); t; t = t->parent()) {
        if (auto* c = t->sceneObject().getComponent<Canvas>()) return c;
    }
    return nullptr;
}

}  // namespace platform
