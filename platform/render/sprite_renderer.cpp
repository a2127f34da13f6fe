/*
 * Constructs sprite renderers; both constructors start from the current default sprite material.
 */
#include "platform/render/sprite_renderer.hpp"

namespace platform {

SpriteRenderer::SpriteRenderer() : Renderer(DefaultMaterials::current().sprite) {}

SpriteRenderer::SpriteRenderer(std::shared_ptr<const Sprite> s) : SpriteRenderer() { sprite = std::move(s); }

}  // namespace platform
