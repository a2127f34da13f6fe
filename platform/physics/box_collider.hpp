#pragma once
// A box collider: `size` in the object's local space, around `center`.

#include <memory>

#include <glm/glm.hpp>

#include "platform/physics/collider.hpp"

namespace platform {

class BoxCollider final : public Collider {
public:
    BoxCollider() = default;
    explicit BoxCollider(glm::vec3 size, glm::vec3 center = glm::vec3(0.0f));

    glm::vec3 size() const { return _size; }
    // Negative components count by their magnitude, as a mirrored box is the same box.
    void setSize(glm::vec3 size);
    Bounds bounds() const override;

private:
    std::unique_ptr<btCollisionShape> createShape(glm::vec3 scale) const override;

    glm::vec3 _size{1.0f};
};

}  // namespace platform
