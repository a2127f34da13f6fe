#pragma once
// A capsule collider: a cylinder of `radius` capped by two half spheres,
// `height` long end to end (a height below two radii gives a sphere), lying
// along the local axis `direction`.

#include <memory>

#include <glm/glm.hpp>

#include "platform/physics/collider.hpp"

namespace platform {

enum class CapsuleDirection { X = 0, Y = 1, Z = 2 };

class CapsuleCollider final : public Collider {
public:
    CapsuleCollider() = default;
    CapsuleCollider(float radius, float height, CapsuleDirection direction = CapsuleDirection::Y,
                    glm::vec3 center = glm::vec3(0.0f));

    float radius() const { return _radius; }
    void setRadius(float radius);  // negative values count by their magnitude
    float height() const { return _height; }
    void setHeight(float height);
    CapsuleDirection direction() const { return _direction; }
    void setDirection(CapsuleDirection direction);
    Bounds bounds() const override;

private:
    struct Scaled {
        float radius;
        float halfSegment;  // centre to the centre of either cap
    };
    Scaled scaled(glm::vec3 scale) const;
    std::unique_ptr<btCollisionShape> createShape(glm::vec3 scale) const override;

    float _radius = 0.5f;
    float _height = 2.0f;
    CapsuleDirection _direction = CapsuleDirection::Y;
};

}  // namespace platform
