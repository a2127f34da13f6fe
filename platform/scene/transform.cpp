/*
 * Turns local pose into world pose and back by recursing through the parents. World setters
 * convert their argument to parent space and store only local values, so moving a parent carries
 * its children along. setParent is where the links change, on both sides together.
 */
#include "platform/scene/transform.hpp"

#include <algorithm>
#include <iterator>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/math/rotation.hpp"
#include "platform/scene/scene_object.hpp"

namespace platform {

glm::vec3 Transform::localEulerAngles() const { return eulerFromQuat(_localRotation); }
void Transform::setLocalEulerAngles(glm::vec3 degrees) { _localRotation = quatFromEuler(degrees); }

glm::vec3 Transform::position() const {
    return _parent ? _parent->transformPoint(_localPosition) : _localPosition;
}

void Transform::setPosition(glm::vec3 p) { _localPosition = _parent ? _parent->inverseTransformPoint(p) : p; }

glm::quat Transform::rotation() const {
    return _parent ? glm::normalize(_parent->rotation() * _localRotation) : _localRotation;
}

void Transform::setRotation(glm::quat q) {
    q = glm::normalize(q);
    // World rotation is parent times local, so the parent's inverse goes on the left to undo it.
    _localRotation = _parent ? glm::normalize(glm::inverse(_parent->rotation()) * q) : q;
}

glm::vec3 Transform::eulerAngles() const { return eulerFromQuat(rotation()); }
void Transform::setEulerAngles(glm::vec3 degrees) { setRotation(quatFromEuler(degrees)); }

// Multiplies scales axis by axis and ignores rotation, so it is only approximate when a rotated
// child sits under an unevenly scaled parent.
glm::vec3 Transform::lossyScale() const {
    return _parent ? _parent->lossyScale() * _localScale : _localScale;
}

void Transform::translate(glm::vec3 offset, Space space) {
    // A Self offset is turned by the world rotation but not scaled, so its length is kept in world
    // units.
    setPosition(position() + (space == Space::Self ? rotation() * offset : offset));
}

void Transform::rotate(glm::vec3 eulerDegrees, Space space) {
    const glm::quat delta = quatFromEuler(eulerDegrees);
    if (space == Space::Self) {
        // Multiplying on the right turns about the object's own axes; the World branch multiplies
        // on the left to turn about the world's.
        _localRotation = glm::normalize(_localRotation * delta);
    } else {
        setRotation(delta * rotation());
    }
}

void Transform::lookAt(glm::vec3 target, glm::vec3 worldUp) {
    const glm::vec3 dir = target - position();
    // A target practically at this position gives no direction, so the rotation is left alone.
    if (glm::length(dir) > 1e-6f) setRotation(lookRotation(dir, worldUp));
}

glm::mat4 Transform::localToWorldMatrix() const {
    // Applied right to left: a point is scaled, then rotated, then moved.
    glm::mat4 local = glm::translate(glm::mat4(1.0f), _localPosition) * glm::mat4_cast(_localRotation) *
                      glm::scale(glm::mat4(1.0f), _localScale);
    return _parent ? _parent->localToWorldMatrix() * local : local;
}

glm::vec3 Transform::transformPoint(glm::vec3 p) const {
    return glm::vec3(localToWorldMatrix() * glm::vec4(p, 1.0f));
}

glm::vec3 Transform::inverseTransformPoint(glm::vec3 p) const {
    return glm::vec3(worldToLocalMatrix() * glm::vec4(p, 1.0f));
}

void Transform::setParent(Transform* parent, bool worldPositionStays) {
    // Refuses itself or a descendant as parent: that would close a loop, and the walks up the
    // parents would never end.
    if (parent == _parent || parent == this || (parent && parent->isChildOf(*this))) return;
    // The world pose must be read before the links change, as it depends on the old parent.
    const glm::vec3 worldPos = position();
    const glm::quat worldRot = rotation();
    const glm::vec3 worldScale = lossyScale();
    if (_parent) {
        // Searched from the end: children usually leave last first (destruction does).
        auto& siblings = _parent->_children;
        // base() of a reverse iterator points one past the element found, hence the step back.
        siblings.erase(std::prev(std::find(siblings.rbegin(), siblings.rend(), this).base()));
    }
    _parent = parent;
    if (_parent) _parent->_children.push_back(this);
    if (worldPositionStays) {
        setPosition(worldPos);
        setRotation(worldRot);
        const glm::vec3 parentScale = _parent ? _parent->lossyScale() : glm::vec3(1.0f);
        // Dividing by the parent's scale restores the world scale: 6 under a parent of 2 becomes 3
        // locally. A zero parent axis yields 0 instead of a division by zero.
        _localScale = glm::vec3(parentScale.x != 0 ? worldScale.x / parentScale.x : 0,
                                parentScale.y != 0 ? worldScale.y / parentScale.y : 0,
                                parentScale.z != 0 ? worldScale.z / parentScale.z : 0);
    }
}

Transform* Transform::child(int index) const {
    return index >= 0 && index < childCount() ? _children[static_cast<std::size_t>(index)] : nullptr;
}

Transform* Transform::find(std::string_view path) const {
    const Transform* at = this;
    // Each round takes one name: "a/b" looks for a child "a", then for "b" below it. A missing
    // name makes `at` null and ends the loop. Among siblings with equal names the first wins.
    while (!path.empty() && at) {
        const auto slash = path.find('/');
        const std::string_view head = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : at->_children) {
            if (c->sceneObject().name() == head) {
                next = c;
                break;
            }
        }
        at = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    // An empty path never leaves this transform and gives null.
    return const_cast<Transform*>(at == this ? nullptr : at);
}

// Starts at this transform itself, so a transform counts as its own child; setParent's loop check
// accepts that.
bool Transform::isChildOf(const Transform& other) const {
    for (const Transform* p = this; p; p = p->_parent) {
        if (p == &other) return true;
    }
    return false;
}

}  // namespace platform
