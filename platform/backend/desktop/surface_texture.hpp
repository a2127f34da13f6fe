#pragma once
// SDL surfaces (a loaded image, rendered text) turned into textures.

#include <memory>
#include <string>

struct SDL_Surface;

namespace platform {

class Texture;

// Converts the surface to RGBA with its rows flipped to the texture's bottom-up
// order and frees it; null when SDL cannot convert it (SDL_GetError says why).
std::shared_ptr<Texture> takeSurfaceAsTexture(SDL_Surface* surface, std::string name);

}  // namespace platform
