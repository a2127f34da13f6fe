/*
 * One flag tells whether the material is this renderer's own: material() copies while it is clear
 * and then sets it.
 */
#include "platform/render/renderer.hpp"

#include "platform/core/console.hpp"

namespace platform {

Renderer::Renderer(std::shared_ptr<Material> initial) : _material(std::move(initial)) {}

void Renderer::setSharedMaterial(std::shared_ptr<Material> material) {
    if (!material) {
        Console::error("Renderer: a null material was refused");
        return;
    }
    _material = std::move(material);
    // The next call of material() will copy the new material afresh.
    _instanced = false;
}

Material& Renderer::material() {
    if (!_instanced) {
        _material = _material->instantiate();
        _instanced = true;
    }
    return *_material;
}

}  // namespace platform
