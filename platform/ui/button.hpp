#pragma once
// A clickable UI element: its listeners run on a click while it and every
// canvas group above it are interactable. It needs a graphic on its object or
// below it for the pointer to hit.

#include "platform/core/event.hpp"
#include "platform/scene/component.hpp"
#include "platform/ui/pointer_handlers.hpp"

namespace platform {

class Button : public Component, public IPointerClickHandler {
public:
    bool interactable = true;

    Event<>& onClick() { return _onClick; }
    bool isInteractable() const;

    void onPointerClick(const PointerEventData& data) override;

private:
    Event<> _onClick;
};

}  // namespace platform
