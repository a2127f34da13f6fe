#pragma once
// An image in memory: 8-bit RGBA pixels, rows from the bottom up (the same
// origin as screen pixels and OpenGL textures).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace platform {

class Texture {
public:
    Texture(std::string name, int width, int height, std::vector<glm::u8vec4> pixels);

    // Reads a BMP file (the back end's loader: any depth it knows, alpha kept when the
    // file has it). Logs an error and gives null when the file cannot be read.
    static std::shared_ptr<Texture> loadBmp(const std::string& path, std::string name);

    const std::string& name() const { return _name; }
    int width() const { return _width; }
    int height() const { return _height; }
    const std::vector<glm::u8vec4>& pixels() const { return _pixels; }
    glm::u8vec4 pixel(int x, int y) const { return _pixels[static_cast<std::size_t>(y) * _width + x]; }

private:
    std::string _name;
    int _width;
    int _height;
    std::vector<glm::u8vec4> _pixels;
};

}  // namespace platform
