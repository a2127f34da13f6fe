#pragma once
// Small helpers for building scenes in code out of the engine's primitives:
// a shape is a scene object with a mesh renderer, placed in its parent's space.

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include <glm/glm.hpp>

#include "platform/render/mesh.hpp"

namespace platform {
struct Material;
class SceneObject;
}  // namespace platform

namespace skydive {

// One shared material per colour, for the scene being built.
class Palette {
public:
    std::shared_ptr<platform::Material> material(glm::vec4 color, bool lit = true);

private:
    std::map<std::tuple<float, float, float, float, bool>, std::shared_ptr<platform::Material>> _materials;
};

struct Placement {
    glm::vec3 position{0.0f};  // in the parent's space
    glm::vec3 scale{1.0f};
    glm::vec3 eulerDegrees{0.0f};  // in the parent's space
};

// An empty object, optionally under `parent`.
platform::SceneObject& makeGroup(std::string name, platform::SceneObject* parent, const Placement& at = {});

platform::SceneObject& makeShape(std::string name, platform::PrimitiveType type,
                                 platform::SceneObject* parent, const Placement& at, glm::vec4 color,
                                 Palette& palette);

// A thin box from `from` to `to` (parent space), `thickness` units across.
platform::SceneObject& makeBeam(std::string name, platform::SceneObject* parent, glm::vec3 from, glm::vec3 to,
                                float thickness, glm::vec4 color, Palette& palette);

inline constexpr glm::vec4 rgb(float r, float g, float b) { return {r, g, b, 1.0f}; }

}  // namespace skydive
