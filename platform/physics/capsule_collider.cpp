/*
 * Derives a capsule's world bounds and Bullet shape from its radius, height and axis. Both go
 * through scaled(), so they agree on how an uneven scale changes the capsule.
 */
#include "platform/physics/capsule_collider.hpp"

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "platform/core/console.hpp"
#include "platform/physics/bullet_math.hpp"
#include "platform/scene/transform.hpp"

namespace platform {
namespace {
constexpr float kMinRadius = 0.0005f;
}

CapsuleCollider::CapsuleCollider(float radius, float height, CapsuleDirection direction, glm::vec3 center) {
    setRadius(radius);
    setHeight(height);
    setDirection(direction);
    setCenter(center);
}

void CapsuleCollider::setRadius(float radius) {
    if (!acceptable(radius, "radius")) return;
    _radius = std::fabs(radius);
    shapeChanged();
}

void CapsuleCollider::setHeight(float height) {
    if (!acceptable(height, "height")) return;
    _height = std::fabs(height);
    shapeChanged();
}

void CapsuleCollider::setDirection(CapsuleDirection direction) {
    // An enum class can hold a number outside its names through a cast. The value later indexes
    // three-component vectors, so only 0 to 2 may be stored.
    const int axis = static_cast<int>(direction);
    if (axis < 0 || axis > 2) {
        Console::warning("CapsuleCollider: direction must be X, Y or Z; the value is ignored");
        return;
    }
    _direction = direction;
    shapeChanged();
}

CapsuleCollider::Scaled CapsuleCollider::scaled(glm::vec3 scale) const {
    const glm::vec3 s = glm::abs(scale);
    const int axis = static_cast<int>(_direction);
    // The two axes across the capsule; for Y (1) they are Z (2) and X (0). The larger scale wins,
    // since the cross-section must stay round.
    const float across = std::fmax(s[(axis + 1) % 3], s[(axis + 2) % 3]);
    const float radius = std::fmax(_radius * across, kMinRadius);
    // The defaults, radius 0.5 and height 2, give a half segment of 0.5 at scale 1. At scale (2,
    // 1, 1) the radius becomes 1 and the half segment 0, a sphere.
    return {radius, std::fmax(0.0f, _height * s[axis] * 0.5f - radius)};
}

Bounds CapsuleCollider::bounds() const {
    const Transform& t = transform();
    const glm::vec3 scale = t.lossyScale();
    const Scaled shape = scaled(scale);
    glm::vec3 axis(0.0f);
    axis[static_cast<int>(_direction)] = 1.0f;
    const glm::quat rotation = t.rotation();
    const glm::vec3 segment = rotation * axis * shape.halfSegment;
    // A capsule is its inner segment grown by the radius in every direction, so its box is the
    // segment's box plus the radius. Upright defaults give extents of 0.5, 1, 0.5.
    return Bounds{t.position() + rotation * (center() * scale), glm::abs(segment) + glm::vec3(shape.radius)};
}

std::unique_ptr<btCollisionShape> CapsuleCollider::createShape(glm::vec3 scale) const {
    const Scaled shape = scaled(scale);
    // Bullet measures a capsule's height between the cap centres, not end to end: the default
    // height of 2 is passed as 1.
    const float segment = shape.halfSegment * 2.0f;
    switch (_direction) {
    case CapsuleDirection::X:
        return std::make_unique<btCapsuleShapeX>(shape.radius, segment);
    case CapsuleDirection::Z:
        return std::make_unique<btCapsuleShapeZ>(shape.radius, segment);
    case CapsuleDirection::Y:
        break;
    }
    return std::make_unique<btCapsuleShape>(shape.radius, segment);
}

}  // namespace platform
