/*
 * Reads a BMP through SDL into a surface, then passes it to takeSurfaceAsTexture to become the
 * texture. A failure at either step is logged with the path and SDL's reason, and gives null.
 */
#include "platform/render/texture.hpp"

#include <SDL.h>

#include "platform/core/console.hpp"
#include "platform/backend/desktop/surface_texture.hpp"

namespace platform {

std::shared_ptr<Texture> Texture::loadBmp(const std::string& path, std::string name) {
    SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
    if (!loaded) {
        Console::error("Texture: cannot read \"" + path + "\": " + SDL_GetError());
        return nullptr;
    }
    std::shared_ptr<Texture> texture = takeSurfaceAsTexture(loaded, std::move(name));
    if (!texture) Console::error("Texture: cannot convert \"" + path + "\": " + SDL_GetError());
    return texture;
}

}  // namespace platform
