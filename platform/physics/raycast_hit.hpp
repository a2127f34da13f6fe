#pragma once
// What a ray cast found.

#include <glm/glm.hpp>

namespace platform {

class Collider;
class Rigidbody;
class SceneObject;

// Whether a query sees trigger colliders. They are seen unless asked otherwise.
enum class QueryTriggerInteraction { Collide, Ignore };

struct RaycastHit {
    Collider* collider = nullptr;
    SceneObject* sceneObject = nullptr;  // the object that carries the collider
    Rigidbody* rigidbody = nullptr;      // the collider's attached body, if any
    glm::vec3 point{0.0f};               // world space
    glm::vec3 normal{0.0f};              // unit surface normal at the point
    float distance = 0.0f;               // from the ray's origin
};

}  // namespace platform
