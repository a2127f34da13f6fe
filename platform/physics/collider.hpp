#pragma once
// The base of every collision shape. A collider takes part in the physics
// world while it is enabled and its object is active and alive; it follows its
// object's world position, rotation and lossy scale at every fixed step (and
// before every query). A trigger pushes nothing: it reports the start of each
// overlap with another collider, static ones included, to every component of
// both objects through onTriggerEnter.

#include <cstdint>
#include <memory>
#include <string_view>

#include <glm/glm.hpp>

#include "platform/physics/bounds.hpp"
#include "platform/scene/component.hpp"

class btCollisionShape;

namespace platform {

class PhysicsWorld;
class Rigidbody;
struct ColliderProxy;

class Collider : public Component {
public:
    ~Collider() override;

    bool isTrigger() const { return _isTrigger; }
    void setIsTrigger(bool trigger);
    // Centre of the shape in the object's local space; scales with the object.
    glm::vec3 center() const { return _center; }
    void setCenter(glm::vec3 center);

    // World-space box around the shape, from the object's transform as it is now.
    virtual Bounds bounds() const = 0;
    // The rigid body this collider moves with: the nearest one on its object or
    // an ancestor. Colliders under one body never meet each other.
    Rigidbody* attachedRigidbody() const;
    // Enabled, on an active object, and not being destroyed.
    bool takesPart() const;

protected:
    Collider() = default;
    void awake() final;
    void onDestroy() final;

    // Every setter of a value that shapes the collider calls this.
    void shapeChanged() { ++_revision; }
    // World bounds of a box given in the object's local space.
    Bounds localBoxBounds(glm::vec3 center, glm::vec3 halfExtents) const;
    // Refuses a non-finite value with a console warning.
    static bool acceptable(glm::vec3 value, std::string_view what);
    static bool acceptable(float value, std::string_view what);

private:
    friend class PhysicsWorld;
    // The shape at this lossy scale, centred on the origin (the centre is applied apart).
    virtual std::unique_ptr<btCollisionShape> createShape(glm::vec3 scale) const = 0;

    PhysicsWorld* _physics = nullptr;
    ColliderProxy* _proxy = nullptr;
    std::uint32_t _revision = 0;
    glm::vec3 _center{0.0f};
    bool _isTrigger = false;
};

}  // namespace platform
