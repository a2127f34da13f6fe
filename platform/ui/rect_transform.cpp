/*
 * Places a local rectangle, built from size and pivot, in the world through the element's
 * transform. Corners and hit tests both start from it, so they agree under rotation and scale.
 */
#include "platform/ui/rect_transform.hpp"

#include "platform/scene/transform.hpp"

namespace platform {

glm::vec2 RectTransform::position() const { return glm::vec2(transform().position()); }

void RectTransform::setPosition(glm::vec2 p) {
    Transform& t = transform();
    t.setPosition({p.x, p.y, t.position().z});
}

// Size 100 x 100 with pivot 0.5, 0.5 gives {-50, -50, 100, 100}.
glm::vec4 RectTransform::rect() const { return {-pivot.x * _size.x, -pivot.y * _size.y, _size.x, _size.y}; }

std::array<glm::vec3, 4> RectTransform::worldCorners() const {
    const glm::vec4 r = rect();
    const Transform& t = transform();
    return {t.transformPoint({r.x, r.y, 0.0f}), t.transformPoint({r.x, r.y + r.w, 0.0f}),
            t.transformPoint({r.x + r.z, r.y + r.w, 0.0f}), t.transformPoint({r.x + r.z, r.y, 0.0f})};
}

bool RectTransform::contains(glm::vec2 worldPoint) const {
    const Transform& t = transform();
    // Bring the point into the element's plane: cast along the canvas normal (world Z).
    const glm::mat4 toLocal = t.worldToLocalMatrix();
    const glm::vec3 a = glm::vec3(toLocal * glm::vec4(worldPoint, 0.0f, 1.0f));
    const glm::vec3 b = glm::vec3(toLocal * glm::vec4(worldPoint, 1.0f, 1.0f));
    const glm::vec3 dir = b - a;
    glm::vec2 local;
    if (std::abs(dir.z) > 1e-6f) {
        // Solves for local z = 0: a.z = 2 and dir.z = -1 give s = 2.
        const float s = -a.z / dir.z;
        local = glm::vec2(a + dir * s);
    } else {
        return false;  // seen edge-on
    }
    const glm::vec4 r = rect();
    // Points on an edge count as inside; a negative width or height contains nothing.
    return local.x >= r.x && local.x <= r.x + r.z && local.y >= r.y && local.y <= r.y + r.w;
}

}  // namespace platform
