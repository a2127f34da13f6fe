/*
 * Converts an SDL surface to four bytes a pixel and copies its rows in reverse order into a new
 * texture.
 */
#include "platform/backend/desktop/surface_texture.hpp"

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/render/texture.hpp"

namespace platform {

std::shared_ptr<Texture> takeSurfaceAsTexture(SDL_Surface* surface, std::string name) {
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    // Freed before the result is tested, so the surface is consumed on failure too.
    SDL_FreeSurface(surface);
    if (!rgba) return nullptr;
    const int w = rgba->w;
    const int h = rgba->h;
    std::vector<glm::u8vec4> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    SDL_LockSurface(rgba);
    for (int row = 0; row < h; ++row) {
        // The surface's first row is the top one.
        const auto* src =
            static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::ptrdiff_t>(row) * rgba->pitch;
        // Copies row by row because the pitch may be larger than w * 4. With h = 3, row 0 lands at
        // pixel 2 * w.
        std::memcpy(&pixels[static_cast<std::size_t>(h - 1 - row) * w], src, static_cast<std::size_t>(w) * 4);
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return std::make_shared<Texture>(std::move(name), w, h, std::move(pixels));
}

}  // namespace platform
