#pragma once
// Base of everything a canvas draws: a colour, whether the pointer can hit
// it, and its rectangle (a RectTransform is added when the object has none).

#include <glm/glm.hpp>

#include "platform/core/object_ref.hpp"
#include "platform/scene/component.hpp"

namespace platform {

class Canvas;
class RectTransform;

class Graphic : public Component {
public:
    glm::vec4 color{1.0f};
    bool raycastTarget = true;

    RectTransform& rectTransform();
    // The colour with its alpha multiplied by every canvas group above it.
    glm::vec4 effectiveColor() const;
    // The nearest canvas above (or on) this object; null when it is not on one.
    Canvas* canvas() const;

protected:
    void awake() override;

private:
    ObjectRef<RectTransform> _rect;
};

}  // namespace platform
