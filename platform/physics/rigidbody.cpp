/*
 * Keeps a body's settings on the component and carries them to Bullet in two ways. Gravity,
 * constraints and velocities go straight to the live body when there is one; mass and the
 * kinematic flag only raise a revision number that calls for a rebuild. Forces are not applied
 * here but gathered in two pending sums for the next step. The component joins the current
 * engine's physics world on awake and leaves it on destruction.
 */
#include "platform/physics/rigidbody.hpp"

#include <cmath>
#include <string>

#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/physics/bullet_math.hpp"
#include "platform/physics/physics_world.hpp"

namespace platform {
namespace {

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Builds a Bullet factor with 0 on a frozen axis and 1 on a free one; freezing X and Z gives (0,
// 1, 0).
btVector3 axisFactors(RigidbodyConstraints set, RigidbodyConstraints x, RigidbodyConstraints y,
                      RigidbodyConstraints z) {
    return btVector3(hasAny(set, x) ? 0 : 1, hasAny(set, y) ? 0 : 1, hasAny(set, z) ? 0 : 1);
}

bool refuse(const char* what) {
    Console::warning(std::string("Rigidbody: ") + what + "; the value is ignored");
    return false;
}

}  // namespace

// Leaves the world even when onDestroy did not do it; a null _physics means there is nothing to
// leave.
Rigidbody::~Rigidbody() {
    if (_physics) _physics->removeRigidbody(*this);
}

void Rigidbody::awake() { Engine::current().physics().addRigidbody(*this); }

void Rigidbody::onDestroy() {
    if (_physics) _physics->removeRigidbody(*this);
}

void Rigidbody::setMass(float kilograms) {
    // Zero has to be refused too: addForce divides by the mass, and Bullet treats a mass of 0 as a
    // static body.
    if (!(std::isfinite(kilograms) && kilograms > 0.0f)) {
        refuse("mass must be positive and finite");
        return;
    }
    _mass = kilograms;
    changed();
}

void Rigidbody::setDrag(float perSecond) {
    if (!(std::isfinite(perSecond) && perSecond >= 0.0f)) {
        refuse("drag must be zero or more");
        return;
    }
    _drag = perSecond;
}

void Rigidbody::setAngularDrag(float perSecond) {
    if (!(std::isfinite(perSecond) && perSecond >= 0.0f)) {
        refuse("angular drag must be zero or more");
        return;
    }
    _angularDrag = perSecond;
}

void Rigidbody::setUseGravity(bool use) {
    _useGravity = use;
    if (_body) applyGravity();
}

void Rigidbody::setIsKinematic(bool kinematic) {
    // Setting the same value again must not raise the revision, which would cost a rebuild.
    if (kinematic == _isKinematic) return;
    _isKinematic = kinematic;
    changed();
}

void Rigidbody::setConstraints(RigidbodyConstraints constraints) {
    _constraints = constraints;
    if (_body) applyConstraints();
}

void Rigidbody::setFreezeRotation(bool freeze) {
    const auto bits = static_cast<std::uint32_t>(_constraints);
    const auto rotation = static_cast<std::uint32_t>(RigidbodyConstraints::FreezeRotation);
    // The rotation mask is 16 + 32 + 64 = 112. With FreezePositionX (2) already set, freezing
    // gives 114 and unfreezing gives 2 again, so position locks survive.
    setConstraints(static_cast<RigidbodyConstraints>(freeze ? bits | rotation : bits & ~rotation));
}

glm::vec3 Rigidbody::velocity() const {
    // While a Bullet body exists it holds the true velocity, since the simulation changes it; the
    // stored field answers otherwise.
    return _body ? bullet::toGlm(_body->getLinearVelocity()) : _velocity;
}

void Rigidbody::setVelocity(glm::vec3 velocity) {
    if (!finite(velocity)) {
        refuse("velocity must be finite");
        return;
    }
    _velocity = velocity;
    if (_body && !_isKinematic) {
        // The factor removes frozen axes: (1, 2, 3) with Y frozen becomes (1, 0, 3).
        _body->setLinearVelocity(bullet::toBt(velocity) * _body->getLinearFactor());
        // A sleeping body is not integrated, so it has to be woken for the new velocity to show.
        _body->activate(true);
    }
}

glm::vec3 Rigidbody::angularVelocity() const {
    return _body ? bullet::toGlm(_body->getAngularVelocity()) : _angularVelocity;
}

void Rigidbody::setAngularVelocity(glm::vec3 velocity) {
    if (!finite(velocity)) {
        refuse("angular velocity must be finite");
        return;
    }
    _angularVelocity = velocity;
    if (_body && !_isKinematic) {
        _body->setAngularVelocity(bullet::toBt(velocity) * _body->getAngularFactor());
        _body->activate(true);
    }
}

// Reduces the four modes to a force sum and a velocity sum, using the mass at the time of the
// call. With a mass of 2, an Acceleration of 3 adds 6 newtons and an Impulse of 6 adds 3 metres
// per second.
void Rigidbody::addForce(glm::vec3 force, ForceMode mode) {
    if (!finite(force)) {
        refuse("force must be finite");
        return;
    }
    if (_isKinematic) return;
    switch (mode) {
    case ForceMode::Force:
        _pendingForce += force;
        break;
    case ForceMode::Acceleration:
        _pendingForce += force * _mass;
        break;
    case ForceMode::Impulse:
        _pendingVelocityChange += force / _mass;
        break;
    case ForceMode::VelocityChange:
        _pendingVelocityChange += force;
        break;
    }
}

// Needs both _body and _physics. The flag keeps Bullet from putting the world's gravity back on a
// body that opted out, and the wake-up makes a resting body react to the change.
void Rigidbody::applyGravity() {
    int flags = _body->getFlags();
    if (_useGravity) {
        _body->setFlags(flags & ~BT_DISABLE_WORLD_GRAVITY);
        _body->setGravity(bullet::toBt(_physics->gravity()));
    } else {
        _body->setFlags(flags | BT_DISABLE_WORLD_GRAVITY);
        _body->setGravity(btVector3(0, 0, 0));
    }
    _body->activate(true);
}

}  // namespace platform

namespace platform {

// Needs _body. The factors hold back later motion on frozen axes, so they are set along with the
// cut in present speed.
void Rigidbody::applyConstraints() {
    using C = RigidbodyConstraints;
    const btVector3 linear =
        axisFactors(_constraints, C::FreezePositionX, C::FreezePositionY, C::FreezePositionZ);
    const btVector3 angular =
        axisFactors(_constraints, C::FreezeRotationX, C::FreezeRotationY, C::FreezeRotationZ);
    _body->setLinearFactor(linear);
    _body->setAngularFactor(angular);
    // Bullet only filters what it integrates; a frozen axis also loses the speed it had.
    _body->setLinearVelocity(_body->getLinearVelocity() * linear);
    _body->setAngularVelocity(_body->getAngularVelocity() * angular);
}

}  // namespace platform
