/*
 * Turns a pointer click into the button's event, but only for pointer button 0 and only if the
 * button is interactable at that moment.
 */
#include "platform/ui/button.hpp"

#include "platform/scene/scene_object.hpp"
#include "platform/ui/canvas_group.hpp"

namespace platform {

bool Button::isInteractable() const {
    return interactable && isActiveAndEnabled() && CanvasGroup::allowsInteraction(sceneObject());
}

void Button::onPointerClick(const PointerEventData& data) {
    if (data.button != 0 || !isInteractable()) return;
    _onClick.raise();
}

}  // namespace platform
