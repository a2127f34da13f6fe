/*
 * Copies a material under a new name, so one user can change it without affecting the original,
 * and supplies the engine's shared defaults, one lit and one unlit, both white.
 */
#include "platform/render/material.hpp"

#include "platform/engine/engine.hpp"

namespace platform {

std::shared_ptr<Material> Material::instantiate() const {
    auto copy = std::make_shared<Material>(*this);
    copy->name = name + " (Instance)";
    return copy;
}

DefaultMaterials::DefaultMaterials()
    : lit(std::make_shared<Material>(Material{"Default-Material", glm::vec4(1.0f), nullptr, true})),
      sprite(std::make_shared<Material>(Material{"Sprites-Default", glm::vec4(1.0f), nullptr, false})) {}

DefaultMaterials& DefaultMaterials::current() { return Engine::current().service<DefaultMaterials>(); }

}  // namespace platform
