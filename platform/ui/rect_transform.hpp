#pragma once
// The rectangle of a UI element (or a text mesh's box). The scene object's
// transform places the pivot: on a screen-overlay canvas its world position is
// in canvas pixels, origin bottom-left. Width and height are the element's
// size in those units; anchors are kept as data for layout code.

#include <array>

#include <glm/glm.hpp>

#include "platform/scene/component.hpp"

namespace platform {

class RectTransform : public Component {
public:
    RectTransform() = default;
    RectTransform(float width, float height) : _size(width, height) {}

    float width() const { return _size.x; }
    float height() const { return _size.y; }
    glm::vec2 size() const { return _size; }
    void setWidth(float w) { _size.x = w; }
    void setHeight(float h) { _size.y = h; }
    void setSize(glm::vec2 size) { _size = size; }

    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 pivot{0.5f, 0.5f};

    // The pivot's world position (x, y); setting it keeps z.
    glm::vec2 position() const;
    void setPosition(glm::vec2 p);

    // Local rectangle relative to the pivot: x, y of the lower-left corner, width, height.
    glm::vec4 rect() const;
    // Corners in world space: lower-left, upper-left, upper-right, lower-right.
    std::array<glm::vec3, 4> worldCorners() const;
    // Whether a world (canvas pixel) point falls inside, rotation and scale included.
    bool contains(glm::vec2 worldPoint) const;

private:
    glm::vec2 _size{100.0f, 100.0f};
};

}  // namespace platform
