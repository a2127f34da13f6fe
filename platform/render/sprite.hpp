#pragma once
// A rectangle of a texture shown as a picture, with its pivot and its
// pixels-per-unit scale for world sprites.

#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "platform/render/texture.hpp"

namespace platform {

struct Sprite {
    std::string name;
    std::shared_ptr<const Texture> texture;
    glm::vec4 rect{0.0f};          // x, y, width, height in texture pixels (origin bottom-left)
    glm::vec2 pivot{0.5f, 0.5f};   // normalised within rect
    float pixelsPerUnit = 100.0f;  // texture pixels per world unit

    // A sprite covering the whole texture; null for a null texture.
    static std::shared_ptr<Sprite> fromTexture(std::shared_ptr<const Texture> texture, std::string name);

    glm::vec2 pixelSize() const { return {rect.z, rect.w}; }
    glm::vec2 worldSize() const { return pixelSize() / pixelsPerUnit; }
    float aspect() const { return rect.w > 0.0f ? rect.z / rect.w : 0.0f; }
};

}  // namespace platform
