/*
 * Forwards each static call to the current engine's physics world, looked up anew every time.
 * Reads, queries and syncTransforms() check hasPhysics() first and answer as for an empty world,
 * so they never create one just to ask.
 */
#include "platform/physics/physics.hpp"

#include "platform/engine/engine.hpp"
#include "platform/physics/physics_world.hpp"

namespace platform {

glm::vec3 Physics::gravity() {
    Engine& engine = Engine::current();
    return engine.hasPhysics() ? engine.physics().gravity() : PhysicsWorld::kDefaultGravity;
}

// Unguarded, unlike the others: the value needs a world to hold it, so a first use creates one.
void Physics::setGravity(glm::vec3 gravity) { Engine::current().physics().setGravity(gravity); }

// With no world, hit keeps whatever the caller left in it.
bool Physics::raycast(const Ray& ray, RaycastHit& hit, float maxDistance, QueryTriggerInteraction triggers) {
    Engine& engine = Engine::current();
    // Without a physics world there is no collider to hit.
    return engine.hasPhysics() && engine.physics().raycast(ray, hit, maxDistance, triggers);
}

std::vector<RaycastHit> Physics::raycastAll(const Ray& ray, float maxDistance,
                                            QueryTriggerInteraction triggers) {
    std::vector<RaycastHit> hits;
    Engine& engine = Engine::current();
    if (engine.hasPhysics()) engine.physics().raycastAll(ray, hits, maxDistance, triggers);
    return hits;
}

std::size_t Physics::raycastAll(const Ray& ray, std::vector<RaycastHit>& hits, float maxDistance,
                                QueryTriggerInteraction triggers) {
    Engine& engine = Engine::current();
    if (engine.hasPhysics()) return engine.physics().raycastAll(ray, hits, maxDistance, triggers);
    // Drops hits left from an earlier cast, so the reused vector agrees with the returned 0.
    hits.clear();
    return 0;
}

void Physics::syncTransforms() {
    Engine& engine = Engine::current();
    if (engine.hasPhysics()) engine.physics().syncTransforms();
}

}  // namespace platform
