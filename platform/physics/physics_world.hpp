#pragma once
// The Bullet simulation behind colliders and rigid bodies. The engine owns one,
// created on first use, and steps it after every fixed update: colliders and
// kinematic bodies are brought to their transforms, the world is simulated,
// dynamic bodies write their poses back, and the trigger overlaps that began
// in this step are delivered. Nothing is allocated per step once the scene's
// objects and contacts exist.

#include <cstddef>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "platform/math/ray.hpp"
#include "platform/physics/raycast_hit.hpp"

namespace platform {

class Collider;
class Rigidbody;

class PhysicsWorld {
public:
    static constexpr glm::vec3 kDefaultGravity{0.0f, -9.81f, 0.0f};

    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    glm::vec3 gravity() const { return _gravity; }
    void setGravity(glm::vec3 gravity);  // metres per second squared

    void step(float seconds);
    // Brings every collider and body to its transform (queries do this first).
    void syncTransforms();

    bool raycast(const Ray& ray, RaycastHit& hit, float maxDistance, QueryTriggerInteraction triggers);
    // Fills hits (reusing its storage) nearest first; returns how many.
    std::size_t raycastAll(const Ray& ray, std::vector<RaycastHit>& hits, float maxDistance,
                           QueryTriggerInteraction triggers);

    // The components register themselves when they awake and leave when destroyed.
    void addCollider(Collider& collider);
    void removeCollider(Collider& collider);
    void addRigidbody(Rigidbody& body);
    void removeRigidbody(Rigidbody& body);

    // Pairs of colliders overlapping with a trigger among them, as of the last step.
    std::size_t triggerContactCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    glm::vec3 _gravity = kDefaultGravity;
};

}  // namespace platform
