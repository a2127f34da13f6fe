/*
 * Sizes a sphere by its radius times the largest scale component, the same way for its world
 * bounds and for its Bullet shape.
 */
#include "platform/physics/sphere_collider.hpp"

#include <cmath>

#include "platform/physics/bullet_math.hpp"
#include "platform/scene/transform.hpp"

namespace platform {
namespace {
// Keeps the Bullet sphere from shrinking to nothing when the radius or the scale is zero.
constexpr float kMinRadius = 0.0005f;

float largest(glm::vec3 v) {
    // Mirrored axes count by magnitude: (-3, 1, 2) gives 3.
    const glm::vec3 a = glm::abs(v);
    return std::fmax(a.x, std::fmax(a.y, a.z));
}
}  // namespace

SphereCollider::SphereCollider(float radius, glm::vec3 center) {
    setRadius(radius);
    setCenter(center);
}

void SphereCollider::setRadius(float radius) {
    if (!acceptable(radius, "radius")) return;
    _radius = std::fabs(radius);
    shapeChanged();
}

Bounds SphereCollider::bounds() const {
    const Transform& t = transform();
    const glm::vec3 scale = t.lossyScale();
    // The centre is scaled per axis before it is rotated, while the radius takes one factor.
    return Bounds{t.position() + t.rotation() * (center() * scale), glm::vec3(_radius * largest(scale))};
}

std::unique_ptr<btCollisionShape> SphereCollider::createShape(glm::vec3 scale) const {
    return std::make_unique<btSphereShape>(std::fmax(_radius * largest(scale), kMinRadius));
}

}  // namespace platform
