/*
 * Keeps a box's local size and derives from it, on demand, the world bounds and the Bullet shape.
 * The constructor goes through the setters, so a non-finite size leaves the default of 1 per axis.
 */
#include "platform/physics/box_collider.hpp"

#include "platform/physics/bullet_math.hpp"

namespace platform {
namespace {
// Bullet needs some thickness; a flat ground box still gets a millimetre.
constexpr float kMinHalfExtent = 0.0005f;
}  // namespace

BoxCollider::BoxCollider(glm::vec3 size, glm::vec3 center) {
    setSize(size);
    setCenter(center);
}

void BoxCollider::setSize(glm::vec3 size) {
    if (!acceptable(size, "size")) return;
    _size = glm::abs(size);
    shapeChanged();
}

Bounds BoxCollider::bounds() const { return localBoxBounds(center(), _size * 0.5f); }

std::unique_ptr<btCollisionShape> BoxCollider::createShape(glm::vec3 scale) const {
    // btBoxShape takes half sizes: a 10 x 0 x 10 box at scale 1 gives 5, 0.0005, 5.
    const glm::vec3 half = glm::max(_size * 0.5f * glm::abs(scale), glm::vec3(kMinHalfExtent));
    return std::make_unique<btBoxShape>(bullet::toBt(half));
}

}  // namespace platform
