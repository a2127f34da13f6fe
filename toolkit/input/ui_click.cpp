/*
 * Follows one press of a UI element from pointer down to pointer up and decides whether it is a
 * drag or a click. The press stores the pointer and, with dragging on, the element's position;
 * update() then moves the element by the pointer's offset until the release. The release runs
 * either the drag-end callback or the click callbacks. Clicker's shared flag is raised for the
 * length of the press.
 */
#include "toolkit/input/ui_click.hpp"

#include <cmath>
#include <utility>

#include <glm/glm.hpp>

#include "platform/input/input.hpp"
#include "platform/scene/get_or_add_component.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/rect_transform.hpp"
#include "toolkit/input/clicker.hpp"
#include "toolkit/ui_tween/ui_mover.hpp"

namespace toolkit {

// The parameter is shared with the drag callbacks, so whichever registration comes last sets it
// for both.
void UIClick::addClickEvent(ParameterCallback action, std::int32_t parameter) {
    delegateAction = std::move(action);
    this->parameter = parameter;
}

// Kept in its own slot, so it can be set beside the parameter callback without replacing it.
void UIClick::addClickEvent(Callback action) { noParameterDelegate = std::move(action); }

void UIClick::addDragEvents(ParameterCallback dragStartAction, ParameterCallback dragEndAction,
                            std::int32_t parameter) {
    delegateOnDragStart = std::move(dragStartAction);
    delegateOnDragEnd = std::move(dragEndAction);
    this->parameter = parameter;
}

UIClick& UIClick::setDragEnabled(platform::SceneObject& object, bool enabled) {
    UIClick& click = platform::getOrAddComponent<UIClick>(object);
    click.dragEnabled = enabled;
    return click;
}

UIClick& UIClick::addDragEvents(platform::SceneObject& object, ParameterCallback dragStartAction,
                                ParameterCallback dragEndAction, std::int32_t parameter) {
    UIClick& click = platform::getOrAddComponent<UIClick>(object);
    click.addDragEvents(std::move(dragStartAction), std::move(dragEndAction), parameter);
    click.dragEnabled = true;
    return click;
}

// Call it after a drag has begun: until then startX and startY are 0.
void UIClick::moveBackToPositionBeforeDragging(platform::SceneObject& object) {
    if (const UIClick* click = object.getComponent<UIClick>()) {
        platform::Transform& transform = object.transform();
        transform.setPosition({click->startX, click->startY, transform.position().z});
    }
}

void UIClick::moveBackToPositionBeforeDragging(platform::SceneObject& object, float duration) {
    if (const UIClick* click = object.getComponent<UIClick>()) {
        UIMover::startMoveNonScaled(object, click->startX, click->startY, duration);
    }
}

void UIClick::onPointerDown(const platform::PointerEventData& data) {
    Clicker::UIClicked() = true;
    _holdsPress = true;
    mouseClickX = data.position.x;
    mouseClickY = data.position.y;
    if (dragEnabled) {
        const glm::vec3 position = transform().position();
        startX = position.x;
        startY = position.y;
        // The start position is already stored here, so the callback may use it; dragging is still
        // false until it returns.
        if (delegateOnDragStart) {
            delegateOnDragStart(sceneObject(), parameter);
        }
        dragging = true;
    }
}

// Works from the stored start instead of adding up steps, so the grabbed point stays under the
// pointer. With start 100, press 120 and pointer 150, x becomes 130. The z is set to 0.
void UIClick::follow(float pointerX, float pointerY) {
    transform().setPosition({startX + pointerX - mouseClickX, startY + pointerY - mouseClickY, 0.0f});
}

void UIClick::update() {
    if (dragging) {
        const glm::vec2 pointer = platform::Input::mousePosition();
        follow(pointer.x, pointer.y);
    }
}

void UIClick::onPointerUp(const platform::PointerEventData& data) {
    // The release may come with a last move in the same frame: the drop lands where the
    // pointer left, not one frame behind it.
    if (dragging) {
        follow(data.position.x, data.position.y);
    }
    // The press state is cleared before any callback, so callbacks already see the press as
    // finished.
    Clicker::UIClicked() = false;
    _holdsPress = false;
    dragging = false;
    if (dragEnabled) {
        if (delegateOnDragEnd) {
            delegateOnDragEnd(sceneObject(), parameter);
        }
        // An element with dragging on does not report clicks, however short the movement.
        return;
    }
    bool click = true;
    if (const auto* rect = sceneObject().getComponent<platform::RectTransform>()) {
        // The movement is measured from the press point, not from the element's edges. A 200 x 80
        // element accepts up to 100 pixels sideways and 40 up or down; without a RectTransform any
        // release counts.
        click = std::abs(data.position.x - mouseClickX) <= rect->width() * 0.5f &&
                std::abs(data.position.y - mouseClickY) <= rect->height() * 0.5f;
    }
    if (!click) {
        return;
    }
    if (delegateAction) {
        delegateAction(sceneObject(), parameter);
    }
    if (noParameterDelegate) {
        noParameterDelegate();
    }
}

// Only an element holding the press clears the flag, so destroying an idle one does not end
// another element's press.
void UIClick::onDestroy() {
    // An element destroyed mid-press never hears the release; left set, the flag would keep
    // every Clicker from taking a press again.
    if (_holdsPress) {
        Clicker::UIClicked() = false;
        _holdsPress = false;
    }
}

}  // namespace toolkit
