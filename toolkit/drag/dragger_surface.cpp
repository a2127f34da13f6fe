/*
 * While button 0 is down, update() shifts the pointer by the pivot, casts a ray through that point
 * and moves the object to the nearest hit outside its own hierarchy. fromToRotation turns the hit
 * normal into targetRotation, and rotateTowards limits how much of it one frame applies. The
 * DragObject overloads only attach and configure the component.
 */
#include "toolkit/drag/dragger_surface.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <glm/glm.hpp>

#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/physics.hpp"
#include "platform/render/camera.hpp"
#include "platform/scene/get_or_add_component.hpp"
#include "platform/scene/scene_object.hpp"

namespace toolkit {

namespace {

// update() passes the hit as `object` and the dragged object as `root`; swapped, the test would
// skip the parents' colliders instead of the children's.
bool isSelfOrBelow(const platform::SceneObject& object, const platform::SceneObject& root) {
    const platform::Transform& t = object.transform();
    return &object == &root || t.isChildOf(root.transform());
}

}  // namespace

glm::quat fromToRotation(glm::vec3 from, glm::vec3 to) {
    const float fromLength = glm::length(from);
    const float toLength = glm::length(to);
    // A zero vector has no direction, so the identity is returned before the divisions below.
    if (fromLength <= 0.0f || toLength <= 0.0f) {
        return {1, 0, 0, 0};
    }
    const glm::vec3 a = from / fromLength;
    const glm::vec3 b = to / toLength;
    const float cosine = glm::dot(a, b);
    if (cosine < -0.999999f) {
        // Opposite directions: half a turn about any axis at right angles to `from`.
        glm::vec3 axis = glm::cross(glm::vec3(1, 0, 0), a);
        // `from` lies along X, which makes the first cross product vanish; Y is then certain to be
        // at right angles.
        if (glm::length(axis) < 1e-6f) {
            axis = glm::cross(glm::vec3(0, 1, 0), a);
        }
        return glm::angleAxis(glm::pi<float>(), glm::normalize(axis));
    }
    const glm::vec3 axis = glm::cross(a, b);
    // Normalising (1 + cosine, cross product) halves the angle without trigonometry: up to +X
    // gives (1, 0, 0, -1), a 90 degree turn about -Z.
    return glm::normalize(glm::quat(1.0f + cosine, axis.x, axis.y, axis.z));
}

glm::quat rotateTowards(glm::quat from, glm::quat to, float maxDegrees) {
    from = glm::normalize(from);
    to = glm::normalize(to);
    // q and -q are the same rotation, hence abs; min keeps rounding above 1 from making acos
    // return NaN.
    const float dot = std::min(std::abs(glm::dot(from, to)), 1.0f);
    const float angle = glm::degrees(2.0f * std::acos(dot));
    if (angle <= maxDegrees || angle <= 0.0f) {
        return to;
    }
    // With 40 degrees between them and a limit of 10, slerp goes 0.25 of the way.
    return glm::normalize(glm::slerp(from, to, maxDegrees / angle));
}

DraggerSurface& DraggerSurface::DragObject(platform::SceneObject& object, float pivotX, float pivotY,
                                           float pivotZ, bool isRotation, Callback action) {
    DraggerSurface& dragger = DragObject(object, pivotX, pivotY, pivotZ, isRotation);
    dragger.onClick = std::move(action);
    return dragger;
}

DraggerSurface& DraggerSurface::DragObject(platform::SceneObject& object, float pivotX, float pivotY,
                                           float pivotZ, bool isRotation) {
    // A reused component keeps its earlier onClick unless the overload with an action replaces it.
    DraggerSurface& dragger = platform::getOrAddComponent<DraggerSurface>(object);
    dragger.pivotX = pivotX;
    dragger.pivotY = pivotY;
    dragger.pivotZ = pivotZ;
    dragger.isRotation = isRotation;
    return dragger;
}

bool DraggerSurface::SetDraggable(platform::SceneObject& object, bool isDraggable) {
    DraggerSurface* dragger = object.getComponent<DraggerSurface>();
    if (dragger == nullptr) {
        return false;
    }
    dragger->isDraggable = isDraggable;
    return true;
}

void DraggerSurface::update() {
    if (platform::Input::getMouseButton(0) && isDraggable) {
        const glm::vec2 pointer = platform::Input::mousePosition();
        mouse = {pointer.x + pivotX * kPivotPixels, pointer.y + pivotZ * kPivotPixels, 0.0f};
        const platform::Camera* camera = platform::Camera::main();
        platform::Engine& engine = platform::Engine::current();
        if (camera != nullptr && engine.hasPhysics()) {
            const platform::Ray ray = camera->screenPointToRay(glm::vec2(mouse));
            platform::Physics::raycastAll(ray, _hits);
            // Nearest first; the first hit that is not this object is the surface.
            for (const platform::RaycastHit& hit : _hits) {
                if (hit.sceneObject == nullptr || isSelfOrBelow(*hit.sceneObject, sceneObject())) {
                    continue;
                }
                platform::Transform& t = transform();
                t.setPosition(hit.point);
                targetRotation = fromToRotation(glm::vec3(0, 1, 0), hit.normal);
                if (isRotation) {
                    // The limit counts per frame, not per second: a 90 degree tilt takes nine
                    // frames.
                    t.setRotation(rotateTowards(t.rotation(), targetRotation, kMaxTiltPerFrame));
                }
                break;
            }
        }
    }
    // Outside the drag test, so a release calls onClick even when dragging is off or no surface
    // was hit.
    if (platform::Input::getMouseButtonUp(0) && onClick) {
        onClick();
    }
}

}  // namespace toolkit
