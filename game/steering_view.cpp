/*
 * Finds the smallest vertical field of view that keeps the steering window inside the free part of
 * the screen, and writes it to the camera on the same object. Each late update builds the eight
 * corners of a box around the window in world space, moves them into camera space and hands them
 * to the static calculation, which needs no scene.
 */
#include "game/steering_view.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <glm/glm.hpp>

#include "game/player_controller.hpp"
#include "platform/render/camera.hpp"
#include "platform/scene/scene_object.hpp"

namespace skydive {

float SteeringView::fieldOfViewShowing(const glm::vec3* points, int count, float aspect, float minimum,
                                       float maximum, ScreenReserve reserve) {
    float halfTan = std::tan(glm::radians(minimum) * 0.5f);
    if (aspect <= 0.0f) return minimum;
    // The free band's edges in the projection's -1..1 units; a point above the
    // centre must project below the top one, a point below above the bottom one.
    constexpr float kLeast = 0.05f;
    // A reserve of 0.1 puts the band's edge at 1 - 0.2 = 0.8. The floor keeps the divisors below
    // positive when a reserve reaches half the screen or more.
    const float up = std::max(kLeast, 1.0f - 2.0f * reserve.top);
    const float down = std::max(kLeast, 1.0f - 2.0f * reserve.bottom);
    for (int i = 0; i < count; ++i) {
        const glm::vec3& p = points[i];
        if (p.z <= 0.1f) continue;  // behind the camera: no field of view shows it
        // A point projects to y / (z * halfTan), so fitting it under the edge needs halfTan of at
        // least y / (z * up). With y = 8, z = 10 and up = 0.8 that is 1, a field of view of 90
        // degrees.
        const float vertical = p.y > 0.0f ? p.y / (p.z * up) : -p.y / (p.z * down);
        halfTan = std::max({halfTan, vertical, std::abs(p.x) / (p.z * aspect)});
    }
    // The cap wins over the points: past the maximum, some may stay off screen.
    return std::min(glm::degrees(2.0f * std::atan(halfTan)), maximum);
}

void SteeringView::lateUpdate() {
    const PlayerController* diver = player.get();
    auto* camera = sceneObject().getComponent<platform::Camera>();
    if (!diver || !camera || diver->isGround) return;
    const glm::vec3 c = diver->currentPos;
    const float y = diver->transform().position().y;
    // The limits are distances from currentPos, not world coordinates: with c.x = 0, xLimitMin = 5
    // and margin = 1.6, x0 is -6.6.
    const float x0 = c.x - diver->xLimitMin - margin;
    const float x1 = c.x + diver->xLimitMax + margin;
    const float z0 = c.z - diver->zLimitMin - margin;
    const float z1 = c.z + diver->zLimitMax + margin;
    const glm::mat4 toCamera = glm::inverse(transform().localToWorldMatrix());
    std::array<glm::vec3, 8> corners{};
    int n = 0;
    for (float cy : {y - margin, y + margin}) {
        for (float cx : {x0, x1}) {
            for (float cz : {z0, z1})
                corners[static_cast<std::size_t>(n++)] = glm::vec3(toCamera * glm::vec4(cx, cy, cz, 1.0f));
        }
    }
    camera->fieldOfView = fieldOfViewShowing(corners.data(), n, camera->aspect(), minimumFieldOfView,
                                             maximumFieldOfView, reserve);
}

}  // namespace skydive
