#include "platform/render/texture.hpp"

#include <SDL.h>

#include <cstring>

#include "platform/core/console.hpp"

namespace platform {

Texture::Texture(std::string name, int width, int height, std::vector<glm::u8vec4> pixels)
    : _name(std::move(name)), _width(width), _height(height), _pixels(std::move(pixels)) {
    _pixels.resize(static_cast<std::size_t>(_width) * static_cast<std::size_t>(_height));
}

std::shared_ptr<Texture> Texture::loadBmp(const std::string& path, std::string name) {
    SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
    if (!loaded) {
        Console::error("Texture: cannot read \"" + path + "\": " + SDL_GetError());
        return nullptr;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) {
        Console::error("Texture: cannot convert \"" + path + "\": " + SDL_GetError());
        return nullptr;
    }
    const int w = rgba->w;
    const int h = rgba->h;
    std::vector<glm::u8vec4> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    SDL_LockSurface(rgba);
    for (int row = 0; row < h; ++row) {
        // The surface's first row is the top one.
        const auto* src =
            static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::ptrdiff_t>(row) * rgba->pitch;
        std::memcpy(&pixels[static_cast<std::size_t>(h - 1 - row) * w], src, static_cast<std::size_t>(w) * 4);
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return std::make_shared<Texture>(std::move(name), w, h, std::move(pixels));
}

}  // namespace platform
