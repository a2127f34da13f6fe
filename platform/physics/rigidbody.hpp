#pragma once
// A rigid body: the solid colliders on its object become one simulated body;
// triggers on the object and colliders on its children follow the object's
// transform and never meet the body. A dynamic body is moved by gravity,
// forces and contacts and writes its pose back to the transform after every
// physics step; a kinematic body is moved by its transform and pushes dynamic
// bodies without being pushed. The centre of mass is the collider's centre
// with one collider, the object's origin with none or several.

#include <cstdint>

#include <glm/glm.hpp>

#include "platform/scene/component.hpp"

class btRigidBody;

namespace platform {

class PhysicsWorld;
struct BodyProxy;

enum class ForceMode {
    Force,           // newtons, spread over the next step (uses the mass)
    Acceleration,    // metres per second squared, over the next step (ignores the mass)
    Impulse,         // newton seconds, at once (uses the mass)
    VelocityChange,  // metres per second, at once (ignores the mass)
};

enum class RigidbodyConstraints : std::uint32_t {
    None = 0,
    FreezePositionX = 1u << 1,
    FreezePositionY = 1u << 2,
    FreezePositionZ = 1u << 3,
    FreezeRotationX = 1u << 4,
    FreezeRotationY = 1u << 5,
    FreezeRotationZ = 1u << 6,
    FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
    FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
    FreezeAll = FreezePosition | FreezeRotation,
};

constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr bool hasAny(RigidbodyConstraints set, RigidbodyConstraints flags) {
    return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(flags)) != 0;
}

class Rigidbody final : public Component {
public:
    Rigidbody() = default;
    ~Rigidbody() override;

    float mass() const { return _mass; }
    void setMass(float kilograms);  // must be positive and finite
    // Linear drag, per second: each step scales the velocity by 1 / (1 + drag × dt).
    float drag() const { return _drag; }
    void setDrag(float perSecond);
    float angularDrag() const { return _angularDrag; }
    void setAngularDrag(float perSecond);
    bool useGravity() const { return _useGravity; }
    void setUseGravity(bool use);
    bool isKinematic() const { return _isKinematic; }
    void setIsKinematic(bool kinematic);
    RigidbodyConstraints constraints() const { return _constraints; }
    void setConstraints(RigidbodyConstraints constraints);
    bool freezeRotation() const { return hasAny(_constraints, RigidbodyConstraints::FreezeRotation); }
    void setFreezeRotation(bool freeze);

    glm::vec3 velocity() const;  // metres per second
    void setVelocity(glm::vec3 velocity);
    glm::vec3 angularVelocity() const;  // radians per second, world axes
    void setAngularVelocity(glm::vec3 velocity);

    // Applied at the next physics step; kinematic bodies ignore forces.
    void addForce(glm::vec3 force, ForceMode mode = ForceMode::Force);

protected:
    void awake() override;
    void onDestroy() override;

private:
    friend class PhysicsWorld;
    // Gravity as the flag and the world say, on the Bullet body.
    void applyGravity();
    // Freezes the constrained axes of the Bullet body.
    void applyConstraints();
    void changed() { ++_revision; }

    float _mass = 1.0f;
    float _drag = 0.0f;
    float _angularDrag = 0.05f;
    bool _useGravity = true;
    bool _isKinematic = false;
    RigidbodyConstraints _constraints = RigidbodyConstraints::None;
    glm::vec3 _velocity{0.0f};  // kept here while there is no Bullet body
    glm::vec3 _angularVelocity{0.0f};
    glm::vec3 _pendingForce{0.0f};           // newtons, for the next step
    glm::vec3 _pendingVelocityChange{0.0f};  // metres per second, for the next step

    PhysicsWorld* _physics = nullptr;
    BodyProxy* _proxy = nullptr;
    btRigidBody* _body = nullptr;
    std::uint32_t _revision = 0;  // mass and kinematic flag: the body is rebuilt
};

}  // namespace platform
