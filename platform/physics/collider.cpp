/*
 * Ties a collider to the physics world and holds what all shapes share. It is registered in
 * awake() and removed in onDestroy() or the destructor, while accepted changes to the shape raise
 * a revision count.
 */
#include "platform/physics/collider.hpp"

#include <cmath>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/physics/physics_world.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/scene/scene_object.hpp"

namespace platform {

Collider::~Collider() {
    if (_physics) _physics->removeCollider(*this);
}

void Collider::awake() { Engine::current().physics().addCollider(*this); }

void Collider::onDestroy() {
    if (_physics) _physics->removeCollider(*this);
}

void Collider::setIsTrigger(bool trigger) {
    // Setting the same value again leaves the revision as it was.
    if (trigger == _isTrigger) return;
    _isTrigger = trigger;
    shapeChanged();
}

void Collider::setCenter(glm::vec3 center) {
    if (!acceptable(center, "center")) return;
    _center = center;
    shapeChanged();
}

Rigidbody* Collider::attachedRigidbody() const {
    // The walk starts at the collider's own object, so a body there wins over one on a parent;
    // null means no body up to the root.
    for (const Transform* at = &transform(); at; at = at->parent()) {
        if (Rigidbody* body = at->sceneObject().getComponent<Rigidbody>()) return body;
    }
    return nullptr;
}

bool Collider::takesPart() const { return !isDestroying() && isActiveAndEnabled(); }

Bounds Collider::localBoxBounds(glm::vec3 center, glm::vec3 halfExtents) const {
    const Transform& t = transform();
    const glm::vec3 scale = t.lossyScale();
    const glm::mat3 rotation = glm::mat3_cast(t.rotation());
    glm::mat3 magnitude;
    // Absolute rotation entries add up each local axis's reach. Half sizes of 1 turned 45 degrees
    // about Y reach 0.707 + 0.707 = 1.414 on X.
    for (int c = 0; c < 3; ++c) magnitude[c] = glm::abs(rotation[c]);
    // The centre keeps the scale's sign, so mirroring moves it to the other side; extents take the
    // magnitude to stay non-negative.
    return Bounds{t.position() + rotation * (center * scale), magnitude * (halfExtents * glm::abs(scale))};
}

bool Collider::acceptable(glm::vec3 value, std::string_view what) {
    if (std::isfinite(value.x) && std::isfinite(value.y) && std::isfinite(value.z)) return true;
    Console::warning("Collider: " + std::string(what) + " must be finite; the value is ignored");
    return false;
}

bool Collider::acceptable(float value, std::string_view what) { return acceptable(glm::vec3(value), what); }

}  // namespace platform
