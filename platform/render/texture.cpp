/*
 * Builds textures from given pixels or from a BMP file, which SDL loads and takeSurfaceAsTexture
 * converts.
 */
#include "platform/render/texture.hpp"

#include <SDL.h>

#include "platform/core/console.hpp"
#include "platform/render/surface_texture.hpp"

namespace platform {

Texture::Texture(std::string name, int width, int height, std::vector<glm::u8vec4> pixels)
    : _name(std::move(name)), _width(width), _height(height), _pixels(std::move(pixels)) {
    // Forces the buffer to width * height pixels, dropping extras or adding missing ones, because
    // pixel() indexes it without a check.
    _pixels.resize(static_cast<std::size_t>(_width) * static_cast<std::size_t>(_height));
}

std::shared_ptr<Texture> Texture::loadBmp(const std::string& path, std::string name) {
    SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
    if (!loaded) {
        Console::error("Texture: cannot read \"" + path + "\": " + SDL_GetError());
        return nullptr;
    }
    // Frees the loaded surface whether or not it succeeds, so there is nothing to release here.
    std::shared_ptr<Texture> texture = takeSurfaceAsTexture(loaded, std::move(name));
    if (!texture) Console::error("Texture: cannot convert \"" + path + "\": " + SDL_GetError());
    return texture;
}

}  // namespace platform
