/*
 * Builds a sprite that spans a whole texture, leaving its pivot and scale at their defaults.
 */
#include "platform/render/sprite.hpp"

namespace platform {

std::shared_ptr<Sprite> Sprite::fromTexture(std::shared_ptr<const Texture> texture, std::string name) {
    if (!texture) return nullptr;
    auto sprite = std::make_shared<Sprite>();
    sprite->name = std::move(name);
    sprite->rect = {0.0f, 0.0f, static_cast<float>(texture->width()), static_cast<float>(texture->height())};
    // Moved last, because the rect above still reads the texture's size.
    sprite->texture = std::move(texture);
    return sprite;
}

}  // namespace platform
