#pragma once
// Draws a sprite in the world, tinted by its own colour (alpha fades it),
// sized by the sprite's pixels per unit and the transform's scale.

#include <memory>

#include <glm/glm.hpp>

#include "platform/render/renderer.hpp"
#include "platform/render/sprite.hpp"

namespace platform {

class SpriteRenderer : public Renderer {
public:
    SpriteRenderer();
    explicit SpriteRenderer(std::shared_ptr<const Sprite> sprite);

    std::shared_ptr<const Sprite> sprite;
    glm::vec4 color{1.0f};
    bool flipX = false;
    bool flipY = false;

    // World size before the transform's scale (0 without a sprite).
    glm::vec2 size() const { return sprite ? sprite->worldSize() : glm::vec2(0.0f); }
};

}  // namespace platform
