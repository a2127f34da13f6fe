#pragma once
// A sphere collider of `radius` around `center`. Under a non-uniform scale the
// sphere stays round, sized by the largest scale component.

#include <memory>

#include <glm/glm.hpp>

#include "platform/physics/collider.hpp"

namespace platform {

class SphereCollider final : public Collider {
public:
    SphereCollider() = default;
    explicit SphereCollider(float radius, glm::vec3 center = glm::vec3(0.0f));

    float radius() const { return _radius; }
    void setRadius(float radius);  // a negative radius counts by its magnitude
    Bounds bounds() const override;

private:
    std::unique_ptr<btCollisionShape> createShape(glm::vec3 scale) const override;

    float _radius = 0.5f;
};

}  // namespace platform
