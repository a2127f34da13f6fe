#pragma once
// Makes a UI element clickable or draggable through the engine UI's pointer-down and
// pointer-up events. While the element holds a press, Clicker::UIClicked() is set, so the
// scene object behind it does not take the press too. Works in pointer pixels and world
// positions of the canvas (pixels from the bottom-left on a screen-overlay canvas).

#include <cstdint>

#include "platform/scene/component.hpp"
#include "platform/ui/pointer_handlers.hpp"
#include "toolkit/callbacks.hpp"

namespace platform {
class SceneObject;
}

namespace toolkit {

class UIClick : public platform::Component,
                public platform::IPointerDownHandler,
                public platform::IPointerUpHandler {
public:
    ParameterCallback delegateAction;       // click
    ParameterCallback delegateOnDragStart;  // pointer down while dragEnabled
    ParameterCallback delegateOnDragEnd;    // pointer up while dragEnabled
    Callback noParameterDelegate;           // click, after delegateAction
    std::int32_t parameter = 0;
    float startX = 0.0f;  // the element's world position when the drag began
    float startY = 0.0f;
    float mouseClickX = 0.0f;  // pixels: the pointer at the press
    float mouseClickY = 0.0f;
    bool dragging = false;
    bool dragEnabled = false;

    void addClickEvent(ParameterCallback action, std::int32_t parameter);
    void addClickEvent(Callback action);
    // Sets both drag callbacks and the parameter; does not switch dragging on.
    void addDragEvents(ParameterCallback dragStartAction, ParameterCallback dragEndAction,
                       std::int32_t parameter);

    // Get the element's UIClick, adding one when it has none.
    static UIClick& setDragEnabled(platform::SceneObject& object, bool enabled);
    // Also switches dragging on.
    static UIClick& addDragEvents(platform::SceneObject& object, ParameterCallback dragStartAction,
                                  ParameterCallback dragEndAction, std::int32_t parameter);
    // Put the element back where its last drag began (z kept), at once or over `duration`
    // seconds of game time; nothing happens without a UIClick.
    static void moveBackToPositionBeforeDragging(platform::SceneObject& object);
    static void moveBackToPositionBeforeDragging(platform::SceneObject& object, float duration);

    void onPointerDown(const platform::PointerEventData& data) override;
    void onPointerUp(const platform::PointerEventData& data) override;

protected:
    void update() override;
    void onDestroy() override;

private:
    void follow(float pointerX, float pointerY);

    bool _holdsPress = false;  // this element set UIClicked and has not cleared it yet
};

}  // namespace toolkit
