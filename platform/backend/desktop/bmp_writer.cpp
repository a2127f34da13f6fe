/*
 * Saves a generated image as a BMP by copying its rows in reverse order into a temporary buffer
 * and wrapping that in an SDL surface.
 */
#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/assets/content_generator.hpp"
#include "platform/core/console.hpp"

namespace platform {

bool writeBmp(const std::string& path, const GeneratedImage& image) {
    // SDL surfaces run top-down; the image bottom-up.
    std::vector<glm::u8vec4> topDown(image.pixels.size());
    for (int y = 0; y < image.height; ++y) {
        // With a height of 4, output row 0 comes from image row 3 and output row 3 from image row
        // 0.
        std::memcpy(&topDown[static_cast<std::size_t>(y) * image.width],
                    &image.pixels[static_cast<std::size_t>(image.height - 1 - y) * image.width],
                    static_cast<std::size_t>(image.width) * 4);
    }
    // The surface borrows topDown's memory instead of copying it, so the vector must outlive the
    // surface.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(topDown.data(), image.width, image.height, 32,
                                                              image.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        Console::error("writeBmp: " + std::string(SDL_GetError()));
        return false;
    }
    const bool ok = SDL_SaveBMP(surface, path.c_str()) == 0;
    if (!ok) Console::error("writeBmp: cannot write \"" + path + "\": " + SDL_GetError());
    SDL_FreeSurface(surface);
    return ok;
}

}  // namespace platform
