/*
 * Stores one local pose per object plus links to parent and children, which together form the
 * scene's tree. World values are computed afresh on each call rather than cached, so setters have
 * nothing to invalidate, but reads cost more the deeper the object sits.
 */
#pragma once
// Position, rotation and scale of a scene object relative to its parent.

#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace platform {

class SceneObject;

// Whether an offset or turn is taken along the world's axes or the object's own.
enum class Space { World, Self };

class Transform {
public:
    explicit Transform(SceneObject& owner) : _owner(&owner) {}
    // Parent and children hold this transform's address, so a copy would have links that do not
    // match.
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    SceneObject& sceneObject() const { return *_owner; }

    glm::vec3 localPosition() const { return _localPosition; }
    void setLocalPosition(glm::vec3 p) { _localPosition = p; }
    glm::quat localRotation() const { return _localRotation; }
    // Normalized so that the stored value stays a pure rotation; a zero quaternion has no
    // direction to keep.
    void setLocalRotation(glm::quat q) { _localRotation = glm::normalize(q); }
    glm::vec3 localScale() const { return _localScale; }
    void setLocalScale(glm::vec3 s) { _localScale = s; }
    glm::vec3 localEulerAngles() const;
    void setLocalEulerAngles(glm::vec3 degrees);

    glm::vec3 position() const;
    void setPosition(glm::vec3 p);
    glm::quat rotation() const;
    void setRotation(glm::quat q);
    glm::vec3 eulerAngles() const;  // degrees, each in [0, 360)
    void setEulerAngles(glm::vec3 degrees);
    glm::vec3 lossyScale() const;

    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }

    void translate(glm::vec3 offset, Space space = Space::Self);
    void rotate(glm::vec3 eulerDegrees, Space space = Space::Self);
    void lookAt(glm::vec3 target, glm::vec3 worldUp = {0, 1, 0});

    glm::mat4 localToWorldMatrix() const;
    // Inverts the whole matrix on each call; keep the result when converting many points.
    glm::mat4 worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }
    glm::vec3 transformPoint(glm::vec3 p) const;
    glm::vec3 inverseTransformPoint(glm::vec3 p) const;
    // Rotates only: neither position nor scale affects the result, unlike transformPoint.
    glm::vec3 transformDirection(glm::vec3 d) const { return rotation() * d; }

    Transform* parent() const { return _parent; }
    // Keeps the world pose unless worldPositionStays is false.
    void setParent(Transform* parent, bool worldPositionStays = true);
    // In order of attachment. The reference is to the live list, so calling setParent on a child
    // while looping over it changes the list underneath.
    const std::vector<Transform*>& children() const { return _children; }
    int childCount() const { return static_cast<int>(_children.size()); }
    Transform* child(int index) const;
    // Direct child by name, or a "a/b/c" path below this transform.
    Transform* find(std::string_view path) const;
    bool isChildOf(const Transform& other) const;

private:
    SceneObject* _owner;
    // Null for a root, whose local values are then its world values.
    Transform* _parent = nullptr;
    // Not owned. Kept in step with each child's _parent by setParent.
    std::vector<Transform*> _children;
    glm::vec3 _localPosition{0.0f};
    // The constructor takes w first, so this is the identity rotation.
    glm::quat _localRotation{1, 0, 0, 0};
    glm::vec3 _localScale{1.0f};
};

}  // namespace platform
