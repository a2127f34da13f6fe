/*
 * Converts points between world space and screen pixels, and keeps the list of awake cameras that
 * main() and all() read. The conversions rest on viewMatrix() and projectionMatrix(), which are
 * rebuilt on each call from the transform, the public fields and the screen size, so changes to
 * those take effect at once.
 */
#include "platform/render/camera.hpp"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/engine.hpp"
#include "platform/app/screen.hpp"
#include "platform/scene/scene_object.hpp"

namespace platform {
namespace {

struct CameraRegistry {
    std::vector<Camera*> cameras;
};

CameraRegistry& registry() { return Engine::current().service<CameraRegistry>(); }

}  // namespace

Camera* Camera::main() {
    for (Camera* c : registry().cameras) {
        // Disabled cameras stay registered until destroyed, so they are filtered here; among
        // several matches the one that woke first wins.
        if (c->isActiveAndEnabled() && !c->isDestroying() && c->sceneObject().compareTag("MainCamera"))
            return c;
    }
    return nullptr;
}

const std::vector<Camera*>& Camera::all() { return registry().cameras; }

void Camera::awake() { registry().cameras.push_back(this); }

// The list holds raw pointers, so a camera left in it would dangle.
void Camera::onDestroy() { std::erase(registry().cameras, this); }

float Camera::aspect() const {
    if (_aspect) return *_aspect;
    return static_cast<float>(Screen::width()) / static_cast<float>(Screen::height());
}

glm::vec2 Camera::pixelSize() const {
    return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}

glm::mat4 Camera::viewMatrix() const {
    // Scale never reaches the view: only where the camera is and how it turns.
    const Transform& t = transform();
    const glm::mat4 cameraToWorld =
        glm::translate(glm::mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation());
    // The flip comes after the inverse, so it acts in camera space: a point 5 units ahead ends up
    // at z = -5, as glm's projections expect.
    return glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)) * glm::inverse(cameraToWorld);
}

glm::mat4 Camera::projectionMatrix() const {
    const float a = aspect();
    if (orthographic) {
        // A size of 5 with an aspect of 2 shows 5 units up and down and 10 to each side.
        const float h = orthographicSize;
        return glm::ortho(-h * a, h * a, -h, h, nearClipPlane, farClipPlane);
    }
    return glm::perspective(glm::radians(fieldOfView), a, nearClipPlane, farClipPlane);
}

Ray Camera::screenPointToRay(glm::vec2 pixel) const {
    const glm::vec2 size = pixelSize();
    // Maps pixels to -1..1: x = 600 on a screen 800 wide becomes 0.5.
    const glm::vec2 ndc = pixel / size * 2.0f - 1.0f;
    const glm::mat4 inv = glm::inverse(projectionMatrix() * viewMatrix());
    // The same pixel on the near (-1) and far (+1) clip planes; the divide by w below turns both
    // back into real points.
    glm::vec4 nearPoint = inv * glm::vec4(ndc, -1.0f, 1.0f);
    glm::vec4 farPoint = inv * glm::vec4(ndc, 1.0f, 1.0f);
    nearPoint /= nearPoint.w;
    farPoint /= farPoint.w;
    const glm::vec3 origin(nearPoint);
    return Ray{origin, glm::normalize(glm::vec3(farPoint) - origin)};
}

glm::vec3 Camera::worldToScreenPoint(glm::vec3 world) const {
    const glm::vec4 eye = viewMatrix() * glm::vec4(world, 1.0f);
    glm::vec4 clip = projectionMatrix() * eye;
    // Under perspective w is zero for a point level with the camera, where the divide would fail.
    // Points behind the camera return a negative z.
    if (clip.w != 0.0f) clip /= clip.w;
    const glm::vec2 size = pixelSize();
    return {(clip.x + 1.0f) * 0.5f * size.x, (clip.y + 1.0f) * 0.5f * size.y, -eye.z};
}

glm::vec3 Camera::screenToWorldPoint(glm::vec3 p) const {
    const glm::vec2 size = pixelSize();
    const glm::vec2 ndc = glm::vec2(p) / size * 2.0f - 1.0f;
    const glm::mat4 proj = projectionMatrix();
    // Eye-space point at depth p.z whose projection lands on ndc.
    glm::vec3 eye;
    if (orthographic) {
        eye = {ndc.x / proj[0][0] - proj[3][0] / proj[0][0], ndc.y / proj[1][1] - proj[3][1] / proj[1][1],
               -p.z};
    } else {
        // Perspective divides x and y by depth, so they are multiplied by it here; the
        // orthographic branch undoes only a scale and an offset.
        eye = {ndc.x * p.z / proj[0][0], ndc.y * p.z / proj[1][1], -p.z};
    }
    return glm::vec3(glm::inverse(viewMatrix()) * glm::vec4(eye, 1.0f));
}

}  // namespace platform
