#pragma once
// Static access to the current engine's physics: gravity and ray casts.

#include <cstddef>
#include <limits>
#include <vector>

#include <glm/glm.hpp>

#include "platform/math/ray.hpp"
#include "platform/physics/raycast_hit.hpp"

namespace platform {

class Physics {
public:
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    static glm::vec3 gravity();  // metres per second squared
    static void setGravity(glm::vec3 gravity);

    // The nearest collider along the ray within maxDistance. Colliders are
    // brought to their transforms first, so a move made this frame counts.
    static bool raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::Collide);
    // Every collider along the ray, nearest first.
    static std::vector<RaycastHit> raycastAll(
        const Ray& ray, float maxDistance = kInfinity,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::Collide);
    // The same into hits, reusing its storage (no allocation once it has room); returns how many.
    static std::size_t raycastAll(const Ray& ray, std::vector<RaycastHit>& hits,
                                  float maxDistance = kInfinity,
                                  QueryTriggerInteraction triggers = QueryTriggerInteraction::Collide);
    // Brings every collider to its transform now.
    static void syncTransforms();
};

}  // namespace platform
