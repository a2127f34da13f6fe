#pragma once
// GL copies of images. An image does not change once made, so it is uploaded
// the first time it is drawn and kept while it lives.

#include <memory>
#include <unordered_map>

#include <glm/glm.hpp>

#include "platform/render/gl/gl_functions.hpp"

namespace platform {
class Texture;
}

namespace platform::gl {

// A linear-filtered, mipmapped, edge-clamped RGBA texture; rows bottom-up.
GLuint createTexture(int width, int height, const glm::u8vec4* pixels);

class TextureCache {
public:
    TextureCache() = default;
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The white 1 x 1 texture for a null image (flat colours).
    GLuint get(const std::shared_ptr<const Texture>& texture);
    GLuint white();
    void collect();
    long uploads() const { return _uploads; }

private:
    struct Entry {
        std::weak_ptr<const Texture> owner;
        GLuint id = 0;
    };
    std::unordered_map<const Texture*, Entry> _entries;
    GLuint _white = 0;
    long _uploads = 0;
};

}  // namespace platform::gl
