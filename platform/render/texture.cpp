/*
 * Builds an in-memory image from pixels handed over by the caller.
 */
#include "platform/render/texture.hpp"

namespace platform {

Texture::Texture(std::string name, int width, int height, std::vector<glm::u8vec4> pixels)
    : _name(std::move(name)), _width(width), _height(height), _pixels(std::move(pixels)) {
    // Trims or pads to width x height, so pixel() finds every in-range coordinate: 4x2 keeps 8.
    _pixels.resize(static_cast<std::size_t>(_width) * static_cast<std::size_t>(_height));
}

}  // namespace platform
