/*
 * Mirrors colliders and rigid bodies into a Bullet world through one proxy per registered
 * component. A sync first settles which bodies take part, then gives each collider a host body or
 * a static object of its own, then rebuilds dirty bodies and poses moved ones. A step syncs,
 * applies pending forces and drag, simulates, writes poses back and delivers new trigger pairs;
 * ray casts sync and then query the same world. Proxies, components and Bullet objects hold raw
 * pointers to each other, so a body is detached before a shape it carries is replaced or freed.
 */
#include "platform/physics/physics_world.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>

#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "platform/core/console.hpp"
#include "platform/physics/bullet_math.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/scene/world.hpp"

namespace platform {

using bullet::toBt;
using bullet::toGlm;

namespace {

// Broadphase groups. Static colliders never meet each other or kinematic
// bodies (nothing would come of it); triggers meet everything.
constexpr int kStaticGroup = 1 << 0;
constexpr int kTriggerGroup = 1 << 1;
constexpr int kDynamicGroup = 1 << 2;
constexpr int kKinematicGroup = 1 << 3;
constexpr int kEveryGroup = kStaticGroup | kTriggerGroup | kDynamicGroup | kKinematicGroup;

// What a Bullet object's user pointer is.
constexpr int kColliderTag = 1;
// The tag is read before the untyped user pointer is cast, so an object added to the world needs
// both set, and set to match.
constexpr int kBodyTag = 2;

constexpr std::size_t kReservedPairs = 256;
constexpr std::size_t kReservedRayHits = 64;

}  // namespace

// The physics side of a collider: its shape and, while it stands alone (no
// dynamic or kinematic body holds it), its own static Bullet object.
struct ColliderProxy {
    Collider* collider = nullptr;
    std::uint64_t id = 0;  // never reused, so a pair key outlives any address
    std::unique_ptr<btCollisionShape> shape;
    btCollisionObject object;
    // Null for a trigger, and for a collider whose own object has no participating body even if an
    // ancestor has one.
    BodyProxy* host = nullptr;   // the body that carries the shape
    // Set for triggers too, and for a child collider that keeps its own static object. It serves
    // to filter out pairs within one body.
    BodyProxy* owner = nullptr;  // the nearest body on the object or an ancestor
    // The collider's revision when the shape was built; a difference at the next sync makes the
    // shape stale.
    std::uint32_t revision = 0;
    glm::vec3 scale{0.0f};  // lossy scale the shape was built for
    bool inWorld = false;
    glm::vec3 position{0.0f};  // object pose last handed to Bullet
    glm::quat rotation{1, 0, 0, 0};
    bool warnedPose = false;
};

// The physics side of a rigid body: one Bullet body carrying the solid
// colliders of the object, in registration order. One collider is the body's
// shape itself, its centre the body's origin (and centre of mass); several are
// joined in a compound around the object's origin. Bullet allocates for every
// new contact of a compound, so the single shape is the common, cheap case.
struct BodyProxy {
    Rigidbody* rigidbody = nullptr;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    std::vector<ColliderProxy*> children;
    // With a single collider at centre (0, 1, 0) and scale 2 this is (0, 2, 0). It is zero for a
    // compound or a body without colliders.
    glm::vec3 offset{0.0f};  // body origin in the object's frame, scaled
    std::uint32_t revision = 0;
    // Settled by the first pass of syncTransforms: active, enabled, not being destroyed and at a
    // finite pose. Colliders choose a host among participating bodies alone.
    bool participates = false;
    bool inWorld = false;
    bool wasKinematic = false;
    bool dirty = true;  // rebuild before the next use
    bool warnedPose = false;
    // poseBody compares the transform with this pose to tell a move made from outside from one the
    // simulation wrote itself.
    glm::vec3 position{0.0f};  // object pose last handed to Bullet
    glm::quat rotation{1, 0, 0, 0};

    // writeBack undoes this same offset, so the two must change together.
    btTransform bodyPose(glm::vec3 objectPosition, glm::quat objectRotation) const {
        return bullet::toBt(objectPosition + objectRotation * offset, objectRotation);
    }
};

namespace {

// The smaller id goes in `low`, so colliders 7 and 3 give the same pair whichever Bullet names
// first. Order and equality rest on the ids alone, which lets a pointer be cleared without
// upsetting a sorted list.
struct TouchPair {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    Collider* a = nullptr;  // the collider of `low`
    Collider* b = nullptr;
    bool operator<(const TouchPair& o) const { return low != o.low ? low < o.low : high < o.high; }
    bool operator==(const TouchPair& o) const { return low == o.low && high == o.high; }
};

struct RayRecord {
    const btCollisionObject* object = nullptr;
    // Index of the child shape within a compound, or -1 when Bullet gives no shape info.
    int child = -1;
    float fraction = 1.0f;
    btVector3 normal{0, 0, 0};
};

// A body's object is never a trigger here: trigger colliders get no host and so keep their own
// object.
bool isTriggerObject(const btCollisionObject* object) {
    return object->getUserIndex() == kColliderTag && !object->hasContactResponse();
}

// Colliders under one body move as one: they never meet each other.
const BodyProxy* ownerOf(const btCollisionObject* object) {
    if (object->getUserIndex() == kBodyTag) return static_cast<const BodyProxy*>(object->getUserPointer());
    return static_cast<const ColliderProxy*>(object->getUserPointer())->owner;
}

class PairFilter final : public btOverlapFilterCallback {
public:
    // Each side's mask must accept the other's group: two static colliders have group 1 and mask 2
    // | 4 = 6, and 1 & 6 is 0, so they are refused. A null owner means no body above the collider,
    // so two null owners do not count as the same body.
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
        if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) ||
            !(b->m_collisionFilterGroup & a->m_collisionFilterMask)) {
            return false;
        }
        const BodyProxy* owner = ownerOf(static_cast<const btCollisionObject*>(a->m_clientObject));
        return !owner || owner != ownerOf(static_cast<const btCollisionObject*>(b->m_clientObject));
    }
};

// Finds the collider behind a contact or ray hit. A lone collider is the body's shape itself, so
// there is no child index to trust and it is returned at once. Otherwise the index must lie within
// children; a body without colliders or an index of -1 gives null, which callers have to check.
ColliderProxy* proxyOf(const btCollisionObject* object, int child) {
    if (object->getUserIndex() == kColliderTag) return static_cast<ColliderProxy*>(object->getUserPointer());
    auto* body = static_cast<BodyProxy*>(object->getUserPointer());
    if (body->children.size() == 1) return body->children.front();
    if (child < 0 || static_cast<std::size_t>(child) >= body->children.size()) return nullptr;
    return body->children[static_cast<std::size_t>(child)];
}

// Nearest hit, or every hit, seen through the filters of a query.
class RayCollector final : public btCollisionWorld::RayResultCallback {
public:
    RayCollector(bool ignoreTriggers, std::vector<RayRecord>* all)
        : _ignoreTriggers(ignoreTriggers), _all(all) {
        m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;  // the precise one
    }

    // Replaces Bullet's own group and mask test, so the broadphase groups have no say in ray
    // casts. A body without colliders carries just the empty shape and is passed over.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (object->getUserIndex() == kBodyTag &&
            static_cast<const BodyProxy*>(object->getUserPointer())->children.empty()) {
            return false;
        }
        return !(_ignoreTriggers && isTriggerObject(object));
    }

    // Bullet calls this for each hit and uses the returned fraction as the new limit of the
    // search. In nearest mode the limit shrinks to the hit, so farther ones are cut off; in
    // collecting mode it stays at 1.
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
        RayRecord record;
        record.object = result.m_collisionObject;
        record.child = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        record.fraction = result.m_hitFraction;
        record.normal = normalInWorldSpace
                            ? result.m_hitNormalLocal
                            : record.object->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        // The base class's hasHit() looks at this pointer, so it has to be set by hand.
        m_collisionObject = result.m_collisionObject;
        if (_all) {
            _all->push_back(record);
            return m_closestHitFraction;  // keep looking along the whole ray
        }
        nearest = record;
        m_closestHitFraction = result.m_hitFraction;
        return result.m_hitFraction;
    }

    RayRecord nearest;

private:
    bool _ignoreTriggers;
    std::vector<RayRecord>* _all;
};

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Bullet's trees do not survive a NaN: an object placed so is kept out, once said.
bool placeable(const Transform& t, bool& warned, const std::string& name) {
    const glm::quat q = t.rotation();
    // One sum tests the whole quaternion: a NaN or infinite component makes it non-finite, and
    // opposite infinities add up to NaN. A good pose resets the flag, so a later bad one is
    // reported again.
    if (finite(t.position()) && finite(t.lossyScale()) && std::isfinite(q.x + q.y + q.z + q.w)) {
        warned = false;
        return true;
    }
    if (!warned) Console::warning("Physics: '" + name + "' is placed at a non-finite pose; it takes no part");
    warned = true;
    return false;
}

}  // namespace

// Members are destroyed in reverse order: the proxies go before the empty shape their bodies may
// point at and before the world, and the world goes before the solver, broadphase, dispatcher and
// configuration it was built on. Keep that order when adding members.
struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btEmptyShape emptyShape;  // the shape of a body without colliders
    PairFilter pairFilter;

    std::vector<std::unique_ptr<ColliderProxy>> colliders;
    std::vector<std::unique_ptr<BodyProxy>> bodies;
    // Must stay sorted, because set_difference in collectTriggerContacts relies on it.
    std::vector<TouchPair> touching;  // as of the last step, sorted
    std::vector<TouchPair> found;     // this step's, while collecting
    std::vector<TouchPair> entered;   // being delivered
    std::vector<RayRecord> rayRecords;
    PhysicsWorld* physics;
    std::uint64_t nextId = 1;
    bool stepping = false;

    explicit Impl(PhysicsWorld& owner) : physics(&owner) {
        // With a callback installed Bullet no longer does its default group and mask test, which
        // is why PairFilter repeats it.
        world.getPairCache()->setOverlapFilterCallback(&pairFilter);
        touching.reserve(kReservedPairs);
        found.reserve(kReservedPairs);
        entered.reserve(kReservedPairs);
        rayRecords.reserve(kReservedRayHits);
        colliders.reserve(64);
        bodies.reserve(16);
    }

    // Skips bodies that take no part, so the colliders of a disabled body find no host and become
    // static objects of their own.
    BodyProxy* participatingBodyOn(const SceneObject& object) const {
        for (const auto& b : bodies) {
            if (b->participates && &b->rigidbody->sceneObject() == &object) return b.get();
        }
        return nullptr;
    }

    // Takes the body out of the world and drops its shape, so that no collider
    // shape is referenced while it changes; rebuilt at the next sync.
    void detach(BodyProxy& b) {
        if (b.inWorld) {
            world.removeRigidBody(b.body.get());
            b.inWorld = false;
        }
        // The btRigidBody itself survives, and its velocity with it. Colliders keep their host
        // pointer, from which rebuild fills children again.
        b.body->setCollisionShape(&emptyShape);
        b.compound.reset();
        b.children.clear();
        b.dirty = true;
    }

    void removeStandalone(ColliderProxy& c) {
        if (!c.inWorld) return;
        world.removeCollisionObject(&c.object);
        c.inWorld = false;
    }

    // Decides where the collider's shape lives: in a host body, in its own static object, or
    // nowhere. It must run after the participates flags of all bodies are settled, and before
    // rebuild, which reads the host and shape chosen here.
    void syncCollider(ColliderProxy& c) {
        Collider& collider = *c.collider;
        const bool part =
            collider.takesPart() && placeable(collider.transform(), c.warnedPose, collider.name());
        BodyProxy* host =
            part && !collider.isTrigger() ? participatingBodyOn(collider.sceneObject()) : nullptr;
        const Transform& t = collider.transform();
        const glm::vec3 scale = t.lossyScale();
        const bool stale = !c.shape || c.revision != collider._revision || scale != c.scale;
        c.owner = host;
        // The walk starts at the collider's own object, so a trigger beside a body gets that body
        // as owner although it has no host.
        for (const Transform* at = &t; part && !c.owner && at; at = at->parent()) {
            c.owner = participatingBodyOn(at->sceneObject());
        }

        // Both the body left and the body joined are detached before the shape below is replaced,
        // since either would otherwise hold a freed shape or an outdated child list. Moving from
        // one body to another thus rebuilds two bodies; a stale shape under the same host rebuilds
        // one.
        if (c.host && (c.host != host || stale)) detach(*c.host);
        if (host && host != c.host) detach(*host);
        c.host = host;
        const bool standalone = part && !host;
        if (c.inWorld && (!standalone || stale)) removeStandalone(c);
        // The shape is kept while the collider is out, and used again on its return if revision
        // and scale still match.
        if (!part) return;
        if (stale) {
            c.shape = collider.createShape(scale);
            c.revision = collider._revision;
            c.scale = scale;
            c.object.setCollisionShape(c.shape.get());
        }
        if (!standalone) return;

        const glm::vec3 position = t.position();
        const glm::quat rotation = t.rotation();
        if (!c.inWorld) {
            const bool trigger = collider.isTrigger();
            // Flags and broadphase group are set on insertion alone, so a stale object is first
            // taken out above and comes back through here. Without contact response Bullet still
            // finds a trigger's contacts but does not push anything apart.
            c.object.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                       (trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
            // The centre is scaled, then rotated, then moved. At position (10, 0, 0), turned 90
            // degrees about Y, centre (1, 0, 0) and scale 2 give (2, 0, 0), rotated to (0, 0, -2),
            // so the shape sits at (10, 0, -2).
            c.object.setWorldTransform(toBt(position + rotation * (collider.center() * scale), rotation));
            world.addCollisionObject(&c.object, trigger ? kTriggerGroup : kStaticGroup,
                                     trigger ? kEveryGroup : kTriggerGroup | kDynamicGroup);
            c.inWorld = true;
        } else if (position != c.position || rotation != c.rotation) {
            c.object.setWorldTransform(toBt(position + rotation * (collider.center() * scale), rotation));
            // Refreshes the broadphase box at once, so that a ray cast before the next step finds
            // the collider at its new place.
            world.updateSingleAabb(&c.object);
        }
        c.position = position;
        c.rotation = rotation;
    }

    // Expects a body that is out of the world with an empty child list, as detach leaves it and as
    // a new proxy starts. A body that takes no part just loses its dirty mark; taking part again
    // passes through detach, which sets it anew.
    void rebuild(BodyProxy& b) {
        b.dirty = false;
        if (!b.participates) return;
        for (const auto& c : colliders) {
            if (c->host == &b) b.children.push_back(c.get());
        }
        const Rigidbody& rb = *b.rigidbody;
        btRigidBody& body = *b.body;
        btVector3 inertia(0, 0, 0);
        b.offset = glm::vec3(0.0f);
        if (b.children.size() == 1) {
            ColliderProxy& only = *b.children.front();
            b.offset = only.collider->center() * only.scale;
            body.setCollisionShape(only.shape.get());
            only.shape->calculateLocalInertia(rb._mass, inertia);
        } else if (!b.children.empty()) {
            b.compound = std::make_unique<btCompoundShape>(false, static_cast<int>(b.children.size()));
            // Shapes are added in the order of children, because proxyOf uses Bullet's child index
            // directly as an index into that list.
            for (ColliderProxy* child : b.children) {
                const glm::vec3 offset = child->collider->center() * child->scale;
                b.compound->addChildShape(btTransform(btQuaternion::getIdentity(), toBt(offset)),
                                          child->shape.get());
            }
            body.setCollisionShape(b.compound.get());
            b.compound->calculateLocalInertia(rb._mass, inertia);
        } else {
            // A unit cube's inertia stands in when there is no shape to measure.
            inertia = btVector3(1, 1, 1) * (rb._mass / 6.0f);
        }
        if (rb._isKinematic) {
            // Zero mass makes Bullet mark the body static, so the flags are set after it to leave
            // the body kinematic. It is kept from sleeping so that its moves are still followed.
            body.setMassProps(0, btVector3(0, 0, 0));
            body.setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
            body.forceActivationState(DISABLE_DEACTIVATION);
        } else {
            body.setMassProps(rb._mass, inertia);
            body.setCollisionFlags(0);
            // Forced, because plain setActivationState does not replace DISABLE_DEACTIVATION,
            // which the body still has if it was kinematic before.
            body.forceActivationState(ACTIVE_TAG);
        }
        if (b.wasKinematic && !rb._isKinematic) {
            // The speed Bullet derived from the transform's moves is not the body's own.
            body.setLinearVelocity(btVector3(0, 0, 0));
            body.setAngularVelocity(btVector3(0, 0, 0));
        }
        b.wasKinematic = rb._isKinematic;
        body.updateInertiaTensor();
        body.setDamping(0, 0);  // drag is applied per step by the world
        b.rigidbody->applyConstraints();

        const Transform& t = rb.transform();
        b.position = t.position();
        b.rotation = t.rotation();
        body.setWorldTransform(b.bodyPose(b.position, b.rotation));
        // The interpolation pose counts as the previous one. Making both equal keeps a kinematic
        // body from getting a velocity out of the jump to its rebuilt pose.
        body.setInterpolationWorldTransform(body.getWorldTransform());
        const int group = rb._isKinematic ? kKinematicGroup : kDynamicGroup;
        // A body without colliders has mask 0: it is still simulated and falls, but meets nothing.
        const int mask = b.children.empty() ? 0
                         : rb._isKinematic  ? kTriggerGroup | kDynamicGroup
                                            : kEveryGroup;
        world.addRigidBody(&body, group, mask);
        // Comes after addRigidBody, which hands a dynamic body the world's gravity and would
        // overwrite what was set earlier.
        b.rigidbody->applyGravity();
        b.inWorld = true;
    }

    // Moves the Bullet body when the transform was changed since the last sync, rebuild or
    // write-back. The comparison is exact, and right after a rebuild it finds the poses equal. A
    // dynamic body keeps its velocity through such a teleport.
    void poseBody(BodyProxy& b) {
        const Transform& t = b.rigidbody->transform();
        const glm::vec3 position = t.position();
        const glm::quat rotation = t.rotation();
        if (position == b.position && rotation == b.rotation) return;
        btRigidBody& body = *b.body;
        body.setWorldTransform(b.bodyPose(position, rotation));
        // A kinematic body keeps its previous pose, from which Bullet derives its velocity.
        if (!b.rigidbody->_isKinematic) body.setInterpolationWorldTransform(body.getWorldTransform());
        // A sleeping body has to wake, or it would hang where it was put.
        body.activate(true);
        world.updateSingleAabb(&body);
        b.position = position;
        b.rotation = rotation;
    }

    void applyPendingMotion(float dt) {
        for (const auto& bp : bodies) {
            Rigidbody& rb = *bp->rigidbody;
            const glm::vec3 force = rb._pendingForce;
            const glm::vec3 change = rb._pendingVelocityChange;
            // Cleared before the checks below, so a push given to a kinematic body or to one
            // outside the world is dropped and does not build up for later.
            rb._pendingForce = glm::vec3(0.0f);
            rb._pendingVelocityChange = glm::vec3(0.0f);
            if (!bp->inWorld || rb._isKinematic) continue;
            btRigidBody& body = *bp->body;
            const bool pushed = force != glm::vec3(0.0f) || change != glm::vec3(0.0f);
            if (pushed) body.activate(true);
            // A sleeping body that was not pushed is left alone.
            if (!body.isActive()) continue;
            // A velocity change is added as it is, whatever the mass, while a force goes to Bullet
            // below and is divided by the mass. The linear factor removes the change on locked
            // axes.
            btVector3 velocity = body.getLinearVelocity() + toBt(change) * body.getLinearFactor();
            // Dividing slows the body without ever turning it round. Drag 2 with a step of 0.02
            // divides by 1.04; drag 100 divides by 3, where multiplying by 1 - drag * dt would
            // give -1 and reverse the motion.
            if (rb._drag > 0.0f) velocity /= 1.0f + rb._drag * dt;
            body.setLinearVelocity(velocity);
            if (rb._angularDrag > 0.0f)
                body.setAngularVelocity(body.getAngularVelocity() / (1.0f + rb._angularDrag * dt));
            if (force != glm::vec3(0.0f)) body.applyCentralForce(toBt(force));
        }
    }

    void writeBack() {
        for (const auto& bp : bodies) {
            BodyProxy& b = *bp;
            // Kinematic bodies are driven by their transform, so their pose is not written back.
            if (!b.inWorld || b.rigidbody->_isKinematic || !b.body->isActive()) continue;
            const btTransform& pose = b.body->getWorldTransform();
            Transform& t = b.rigidbody->transform();
            const glm::quat rotation = toGlm(pose.getRotation());
            // The reverse of bodyPose: with offset (0, 1, 0), no rotation and the body at height
            // 3, the object goes to height 2.
            t.setPosition(toGlm(pose.getOrigin()) - rotation * b.offset);
            t.setRotation(rotation);
            // Read back what the transform holds, so only a real move counts as a teleport.
            b.position = t.position();
            b.rotation = t.rotation();
        }
    }

    // Turns Bullet's contacts into a sorted list of trigger pairs and keeps those that are new.
    // With 1-2 and 1-3 touching before and 1-3 and 2-5 found now, just 2-5 is entered; 1-2 is
    // dropped and will count as new if it touches again.
    void collectTriggerContacts() {
        found.clear();
        const int manifolds = dispatcher.getNumManifolds();
        for (int i = 0; i < manifolds; ++i) {
            const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
            const btCollisionObject* a = manifold->getBody0();
            const btCollisionObject* b = manifold->getBody1();
            if (!isTriggerObject(a) && !isTriggerObject(b)) continue;
            for (int p = 0; p < manifold->getNumContacts(); ++p) {
                const btManifoldPoint& point = manifold->getContactPoint(p);
                // Bullet also keeps contact points for shapes that are merely close; a positive
                // distance is a gap, and zero counts as touching.
                if (point.getDistance() > 0.0f) continue;
                ColliderProxy* pa = proxyOf(a, point.m_index0);
                ColliderProxy* pb = proxyOf(b, point.m_index1);
                // The owner is tested again here, on the colliders themselves, because for a body
                // the filter saw the whole object.
                if (!pa || !pb || (pa->owner && pa->owner == pb->owner)) continue;
                if (&pa->collider->sceneObject() == &pb->collider->sceneObject()) continue;
                if (pa->id > pb->id) std::swap(pa, pb);
                found.push_back(TouchPair{pa->id, pb->id, pa->collider, pb->collider});
            }
        }
        std::sort(found.begin(), found.end());
        // A pair yields one entry for each contact point, and unique removes equal neighbours
        // alone, hence the sort first.
        found.erase(std::unique(found.begin(), found.end()), found.end());

        entered.clear();
        std::set_difference(found.begin(), found.end(), touching.begin(), touching.end(),
                            std::back_inserter(entered));
        // Swapping keeps both buffers' storage; the old list left in `found` is cleared at the
        // next step.
        touching.swap(found);
    }

    // One side of a pair that began to touch: every component of `self`'s
    // object hears of `other`. A handler may destroy, deactivate or switch off
    // anything; removeCollider clears a pair whose collider is gone at once.
    void deliverSide(const TouchPair& pair, bool firstSide) {
        Collider* self = firstSide ? pair.a : pair.b;
        Collider* other = firstSide ? pair.b : pair.a;
        if (!self || !other || !self->takesPart() || !other->takesPart()) return;
        SceneObject& object = self->sceneObject();
        World& sceneWorld = object.world();
        const std::size_t count = object.components().size();  // components added meanwhile wait
        for (std::size_t k = 0; k < count; ++k) {
            // `pair` refers into `entered`, where forget() nulls the pointers of a removed
            // collider while handlers run, so both are read again before each delivery. The index
            // is checked again too, as a handler may have removed components.
            if (!pair.a || !pair.b || k >= object.components().size()) return;
            sceneWorld.deliverTriggerEnter(*object.components()[k], firstSide ? *pair.b : *pair.a);
        }
    }

    // Erasing from `touching` keeps it sorted. Entries of `entered` are nulled in place, since
    // step may be iterating over that list when a handler removes a collider.
    void forget(Collider* collider) {
        std::erase_if(touching, [&](const TouchPair& p) { return p.a == collider || p.b == collider; });
        for (TouchPair& p : entered) {
            if (p.a == collider) p.a = nullptr;
            if (p.b == collider) p.b = nullptr;
        }
    }

    // Checks the ray, syncs the colliders and picks the segment to cast.
    bool prepareRay(const Ray& ray, float maxDistance, btVector3& from, btVector3& to, float& cast) {
        if (!(maxDistance > 0.0f)) return false;  // NaN included
        // An infinite distance becomes the largest float; otherwise a zero direction component
        // times infinity would give NaN.
        const float length = std::fmin(maxDistance, std::numeric_limits<float>::max());
        const float dirLength = glm::length(ray.direction);
        if (!finite(ray.origin) || !finite(ray.direction) || !(dirLength > 1e-12f)) return false;
        // Must come before the bounds are read, so that objects just added or moved are inside
        // them.
        physics->syncTransforms();
        // A ray longer than the world loses precision for nothing: stop past its far side.
        btVector3 low, high;
        broadphase.getBroadphaseAabb(low, high);
        // Distance to the centre of the world's box, plus half its diagonal, plus 1 to spare. For
        // a box from -10 to 10 on each axis and an origin 100 from its centre this is about 100 +
        // 17.3 + 1 = 118.3, and an unlimited ray is cut to that.
        const float reach = glm::length(ray.origin - toGlm((low + high) * 0.5f)) +
                            glm::length(toGlm(high - low)) * 0.5f + 1.0f;
        cast = std::isfinite(reach) ? std::fmin(length, reach) : length;
        from = toBt(ray.origin);
        // The direction need not be of unit length; it is normalised here.
        to = toBt(ray.origin + ray.direction / dirLength * cast);
        return true;
    }

    // Hit fractions are relative to the shortened `cast`, not to the caller's maxDistance:
    // fraction 0.5 of a cast of 20 is a distance of 10. If no collider is found, `hit` is left
    // untouched.
    bool toHit(const Ray& ray, float cast, const RayRecord& record, RaycastHit& hit) const {
        ColliderProxy* proxy = proxyOf(record.object, record.child);
        if (!proxy) return false;
        hit.collider = proxy->collider;
        hit.sceneObject = &proxy->collider->sceneObject();
        hit.rigidbody = proxy->collider->attachedRigidbody();
        hit.distance = record.fraction * cast;
        hit.point = ray.origin + glm::normalize(ray.direction) * hit.distance;
        hit.normal = glm::normalize(toGlm(record.normal));
        return true;
    }

    // Takes the objects out while world and proxies both still exist, and clears the components'
    // pointers, as components may outlive the world.
    void removeEverything() {
        for (auto& c : colliders) {
            removeStandalone(*c);
            c->collider->_physics = nullptr;
            c->collider->_proxy = nullptr;
        }
        for (auto& b : bodies) {
            detach(*b);
            b->rigidbody->_physics = nullptr;
            b->rigidbody->_proxy = nullptr;
            b->rigidbody->_body = nullptr;
        }
    }
};

PhysicsWorld::PhysicsWorld() : _impl(std::make_unique<Impl>(*this)) {
    // Done here and not in Impl's constructor because _gravity is declared after _impl and is not
    // yet initialised while Impl is built.
    _impl->world.setGravity(toBt(_gravity));
}

PhysicsWorld::~PhysicsWorld() { _impl->removeEverything(); }

void PhysicsWorld::setGravity(glm::vec3 gravity) {
    // A NaN would spread through the velocities into the poses of the bodies.
    if (!finite(gravity)) {
        Console::warning("Physics: gravity must be finite; the value is ignored");
        return;
    }
    _gravity = gravity;
    _impl->world.setGravity(toBt(gravity));  // every body that uses gravity
    for (const auto& b : _impl->bodies) b->body->activate(true);
}

void PhysicsWorld::syncTransforms() {
    Impl& m = *_impl;
    for (const auto& bp : m.bodies) {
        BodyProxy& b = *bp;
        const Rigidbody& rb = *b.rigidbody;
        const bool participates = !rb.isDestroying() && rb.isActiveAndEnabled() &&
                                  placeable(rb.transform(), b.warnedPose, rb.name());
        // Detaching here leaves the body dirty, so a change in participation or revision leads to
        // a rebuild in the last pass.
        if (participates != b.participates || rb._revision != b.revision) {
            m.detach(b);
            b.participates = participates;
            b.revision = rb._revision;
        }
    }
    // Rebuilding waits until the colliders are done, since a collider may still detach a body
    // here, and several changes then cost a single rebuild.
    for (const auto& c : m.colliders) m.syncCollider(*c);
    for (const auto& bp : m.bodies) {
        if (bp->dirty) m.rebuild(*bp);
        if (bp->inWorld) m.poseBody(*bp);
    }
}

void PhysicsWorld::step(float seconds) {
    Impl& m = *_impl;
    // A nested step would refill `entered` while the loop below is still walking it.
    if (m.stepping) {
        Console::error("Physics: a step was requested from inside a step; it is ignored");
        return;
    }
    if (!(seconds > 0.0f) || !std::isfinite(seconds)) return;
    m.stepping = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{m.stepping};  // a throwing handler must not leave the world locked
    syncTransforms();
    m.applyPendingMotion(seconds);
    // Zero substeps makes Bullet advance once by exactly `seconds`, the same length the drag was
    // computed for, without splitting or interpolating.
    m.world.stepSimulation(seconds, 0);
    m.writeBack();
    m.collectTriggerContacts();
    // Poses are already written back, so handlers see the objects where this step put them. The
    // second side is checked afresh, because handlers of the first may have removed or disabled
    // either collider.
    for (const TouchPair& pair : m.entered) {
        m.deliverSide(pair, true);
        m.deliverSide(pair, false);
    }
    m.entered.clear();
}

bool PhysicsWorld::raycast(const Ray& ray, RaycastHit& hit, float maxDistance,
                           QueryTriggerInteraction triggers) {
    Impl& m = *_impl;
    btVector3 from, to;
    float cast = 0.0f;
    if (!m.prepareRay(ray, maxDistance, from, to, cast)) return false;
    RayCollector collector(triggers == QueryTriggerInteraction::Ignore, nullptr);
    m.world.rayTest(from, to, collector);
    return collector.hasHit() && m.toHit(ray, cast, collector.nearest, hit);
}

// A compound gives one record per child hit, so a body with three colliders can appear three
// times. `hits` is emptied even when the ray is refused.
std::size_t PhysicsWorld::raycastAll(const Ray& ray, std::vector<RaycastHit>& hits, float maxDistance,
                                     QueryTriggerInteraction triggers) {
    hits.clear();
    Impl& m = *_impl;
    btVector3 from, to;
    float cast = 0.0f;
    if (!m.prepareRay(ray, maxDistance, from, to, cast)) return 0;
    m.rayRecords.clear();
    RayCollector collector(triggers == QueryTriggerInteraction::Ignore, &m.rayRecords);
    m.world.rayTest(from, to, collector);
    for (const RayRecord& record : m.rayRecords) {
        RaycastHit hit;
        if (m.toHit(ray, cast, record, hit)) hits.push_back(hit);
    }
    // Bullet reports hits in the order its tree is walked, not by distance. Hits at equal distance
    // come in no fixed order.
    std::sort(hits.begin(), hits.end(),
              [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return hits.size();
}

// Just registers the collider; its shape and place in the world come with the next sync. One that
// already belongs to a world is left as it is.
void PhysicsWorld::addCollider(Collider& collider) {
    if (collider._physics) return;
    Impl& m = *_impl;
    auto proxy = std::make_unique<ColliderProxy>();
    proxy->collider = &collider;
    proxy->id = m.nextId++;
    // The proxy lives on the heap, so this pointer stays valid when the vector of proxies grows.
    proxy->object.setUserPointer(proxy.get());
    proxy->object.setUserIndex(kColliderTag);
    // Bullet skips a pair when both objects are inactive. This one never sleeps, so its contact
    // with a sleeping body is still tested.
    proxy->object.forceActivationState(DISABLE_DEACTIVATION);
    collider._physics = this;
    collider._proxy = proxy.get();
    m.colliders.push_back(std::move(proxy));
}

// The host and the world let go of the shape before the erase frees it. The host is left dirty, so
// its other colliders are gathered again at the next sync. May be called from a trigger handler,
// as forget() allows for that.
void PhysicsWorld::removeCollider(Collider& collider) {
    if (collider._physics != this) return;
    Impl& m = *_impl;
    ColliderProxy* proxy = collider._proxy;
    if (proxy->host) m.detach(*proxy->host);
    m.removeStandalone(*proxy);
    m.forget(&collider);
    std::erase_if(m.colliders, [&](const auto& c) { return c.get() == proxy; });
    collider._physics = nullptr;
    collider._proxy = nullptr;
}

void PhysicsWorld::addRigidbody(Rigidbody& rb) {
    if (rb._physics) return;
    Impl& m = *_impl;
    for (const auto& b : m.bodies) {
        if (&b->rigidbody->sceneObject() == &rb.sceneObject()) {
            Console::warning("Rigidbody: '" + rb.name() + "' already has a rigid body; this one is ignored");
            return;
        }
    }
    auto proxy = std::make_unique<BodyProxy>();
    proxy->rigidbody = &rb;
    proxy->revision = rb._revision;
    // The empty shape and the inertia of 1 are placeholders until the first rebuild. There is no
    // motion state: poses go in and out directly through the world transform.
    btRigidBody::btRigidBodyConstructionInfo info(rb._mass, nullptr, &m.emptyShape, btVector3(1, 1, 1));
    proxy->body = std::make_unique<btRigidBody>(info);
    proxy->body->setUserPointer(proxy.get());
    proxy->body->setUserIndex(kBodyTag);
    // Starts from the velocity kept in the component, where removeRigidbody also stores it, so it
    // carries over when the body is registered again.
    proxy->body->setLinearVelocity(toBt(rb._velocity));
    proxy->body->setAngularVelocity(toBt(rb._angularVelocity));
    rb._physics = this;
    rb._proxy = proxy.get();
    rb._body = proxy->body.get();
    m.bodies.push_back(std::move(proxy));
}

void PhysicsWorld::removeRigidbody(Rigidbody& rb) {
    if (rb._physics != this) return;
    Impl& m = *_impl;
    BodyProxy* proxy = rb._proxy;
    m.detach(*proxy);
    for (const auto& c : m.colliders) {
        // A pointer left here would dangle, and syncCollider would detach a freed body through it.
        if (c->host == proxy) c->host = nullptr;  // they stand alone from the next sync
        if (c->owner == proxy) c->owner = nullptr;
    }
    // Has to be read before the erase below frees the Bullet body.
    rb._velocity = toGlm(proxy->body->getLinearVelocity());
    rb._angularVelocity = toGlm(proxy->body->getAngularVelocity());
    std::erase_if(m.bodies, [&](const auto& b) { return b.get() == proxy; });
    rb._physics = nullptr;
    rb._proxy = nullptr;
    rb._body = nullptr;
}

// Pairs whose collider was removed after the last step no longer count.
std::size_t PhysicsWorld::triggerContactCount() const { return _impl->touching.size(); }

}  // namespace platform
