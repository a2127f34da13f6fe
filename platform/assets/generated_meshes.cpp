/*
 * Builds a canopy mesh by evaluating two shapes over one grid of rings and segments: the folded
 * shape supplies the mesh's vertices, the dome the target positions of its blend shape. Corners
 * are appended to both lists together, so an index means the same corner in each. The mesh is made
 * on the first request and shared by later ones.
 */
#include "platform/assets/generated_meshes.hpp"

#include <cmath>
#include <numbers>
#include <vector>

namespace platform {
namespace {

constexpr int kCanopyRings = 6;
constexpr int kCanopySegments = 16;

// u: 0 at the apex, 1 at the rim; angle around the canopy's axis.
glm::vec3 packed(float u, float angle) {
    const float r = 0.15f * u;
    return {r * std::cos(angle), 0.5f - 0.4f * u, r * std::sin(angle)};
}

glm::vec3 open(float u, float angle) {
    // The rim lies at 1.2 radians, short of a quarter turn, so its radius is about 1.86 and its
    // height about 0.72.
    const float polar = 1.2f * u;  // radians from the apex
    const float r = 2.0f * std::sin(polar);
    return {r * std::cos(angle), 2.0f * std::cos(polar), r * std::sin(angle)};
}

std::shared_ptr<const Mesh> buildCanopy() {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "ParachuteCanopy";
    std::vector<glm::vec3> target;
    // Both shapes get the same triangles; the winding follows the open dome's outside.
    auto add = [&](glm::vec2 a, glm::vec2 b, glm::vec2 c) {
        glm::vec3 oa = open(a.x, a.y), ob = open(b.x, b.y), oc = open(c.x, c.y);
        // The dome's centre is the origin, so the corner sum points outwards. Parameters and open
        // positions swap together, or the two shapes would pair different corners.
        if (glm::dot(glm::cross(ob - oa, oc - oa), oa + ob + oc) < 0.0f) {
            std::swap(b, c);
            std::swap(ob, oc);
        }
        mesh->vertices.insert(mesh->vertices.end(), {packed(a.x, a.y), packed(b.x, b.y), packed(c.x, c.y)});
        target.insert(target.end(), {oa, ob, oc});
    };
    const float step = 2.0f * std::numbers::pi_v<float> / kCanopySegments;
    for (int ring = 0; ring < kCanopyRings; ++ring) {
        const float u0 = static_cast<float>(ring) / kCanopyRings;
        const float u1 = static_cast<float>(ring + 1) / kCanopyRings;
        for (int s = 0; s < kCanopySegments; ++s) {
            const float a0 = step * static_cast<float>(s);
            const float a1 = step * static_cast<float>(s + 1);
            if (ring == 0) {
                // All angles meet at u = 0, so a second triangle here would have no area.
                add({0.0f, 0.0f}, {u1, a0}, {u1, a1});  // apex fan
            } else {
                add({u0, a0}, {u1, a0}, {u1, a1});
                add({u0, a0}, {u1, a1}, {u0, a1});
            }
        }
    }
    mesh->recalculateNormals();
    mesh->addBlendShape("open", target);
    return mesh;
}

}  // namespace

std::shared_ptr<const Mesh> parachuteCanopyMesh() {
    static const std::shared_ptr<const Mesh> mesh = buildCanopy();
    return mesh;
}

}  // namespace platform
