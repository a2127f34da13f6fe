#pragma once
// What a renderer draws a surface with: a colour (alpha below 1 draws
// transparent) and an optional texture. Materials are shared between
// renderers unless a renderer asks for its own instance.

#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "platform/render/texture.hpp"

namespace platform {

struct Material {
    std::string name = "Material";
    glm::vec4 color{1.0f};  // linear RGBA 0..1
    std::shared_ptr<const Texture> mainTexture;
    bool lit = true;  // false: colour as is, no lighting (sprites, effects)

    // A copy named "<name> (Instance)", as renderers make for their own use.
    std::shared_ptr<Material> instantiate() const;
};

// The materials new renderers start with; per engine, so one test's changes
// to a shared default never reach another's.
struct DefaultMaterials {
    DefaultMaterials();
    std::shared_ptr<Material> lit;     // mesh renderers
    std::shared_ptr<Material> sprite;  // sprite renderers and particle effects
    static DefaultMaterials& current();
};

}  // namespace platform
