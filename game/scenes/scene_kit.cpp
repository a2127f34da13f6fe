/*
 * Builds scene objects from primitives, each step resting on a simpler one: a beam is a shape, and
 * a shape is a placed group with a renderer. Placement happens in the parent's space, so an object
 * moves along with its parent. Shapes take their material from the caller's Palette, which hands
 * out one shared instance per colour and lighting choice.
 */
#include "game/scenes/scene_kit.hpp"

#include <glm/gtc/quaternion.hpp>

#include "platform/render/material.hpp"
#include "platform/render/mesh_renderer.hpp"
#include "platform/scene/scene_object.hpp"

namespace skydive {
namespace {

// The turn that takes unit vector `from` onto unit vector `to`.
glm::quat turnBetween(glm::vec3 from, glm::vec3 to) {
    const float cosine = glm::dot(from, to);
    // Opposite vectors have no cross product to give an axis, so a half turn about X stands in.
    // That is right for makeBeam, whose `from` is +Y, at right angles to X.
    if (cosine < -0.9999f) return glm::angleAxis(glm::pi<float>(), glm::vec3(1.0f, 0.0f, 0.0f));
    const glm::vec3 axis = glm::cross(from, to);
    // Adding 1 to the cosine halves the angle: from +Y to +X gives (1, 0, 0, -1) before
    // normalizing, a turn of -90 degrees about Z.
    return glm::normalize(glm::quat(1.0f + cosine, axis.x, axis.y, axis.z));
}

}  // namespace

std::shared_ptr<platform::Material> Palette::material(glm::vec4 color, bool lit) {
    auto& slot = _materials[std::make_tuple(color.x, color.y, color.z, color.w, lit)];
    if (!slot) {
        slot = std::make_shared<platform::Material>();
        slot->color = color;
        slot->lit = lit;
    }
    return slot;
}

platform::SceneObject& makeGroup(std::string name, platform::SceneObject* parent, const Placement& at) {
    platform::SceneObject& object = platform::SceneObject::create(std::move(name));
    platform::Transform& t = object.transform();
    if (parent) t.setParent(&parent->transform(), false);
    t.setLocalPosition(at.position);
    t.setLocalEulerAngles(at.eulerDegrees);
    t.setLocalScale(at.scale);
    return object;
}

platform::SceneObject& makeShape(std::string name, platform::PrimitiveType type,
                                 platform::SceneObject* parent, const Placement& at, glm::vec4 color,
                                 Palette& palette) {
    platform::SceneObject& object = makeGroup(std::move(name), parent, at);
    object.addComponent<platform::MeshRenderer>(type).setSharedMaterial(palette.material(color));
    return object;
}

platform::SceneObject& makeBeam(std::string name, platform::SceneObject* parent, glm::vec3 from, glm::vec3 to,
                                float thickness, glm::vec4 color, Palette& palette) {
    const glm::vec3 along = to - from;
    const float length = glm::length(along);
    platform::SceneObject& beam =
        makeShape(std::move(name), platform::PrimitiveType::Cube, parent,
                  {(from + to) * 0.5f, {thickness, length, thickness}, {0.0f, 0.0f, 0.0f}}, color, palette);
    // A beam without length keeps its zero rotation, as dividing by the length would give NaNs.
    if (length > 0.0f) {
        beam.transform().setLocalRotation(turnBetween(glm::vec3(0.0f, 1.0f, 0.0f), along / length));
    }
    return beam;
}

}  // namespace skydive
