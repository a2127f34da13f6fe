/*
 * Uploads images on first use and hands back the same GL texture on later requests. Entries hold
 * weak references, so the cache does not keep an image alive; `collect` frees the textures of
 * images that are gone. A GL context must be current for all of this.
 */
#include "platform/render/gl/texture_cache.hpp"

#include "platform/render/texture.hpp"

namespace platform::gl {

// Leaves the new texture bound to GL_TEXTURE_2D. The mipmaps are needed by the minifying filter,
// without which the texture would be incomplete.
GLuint createTexture(int width, int height, const glm::u8vec4* pixels) {
    GLuint id = 0;
    GenTextures(1, &id);
    BindTexture(GL_TEXTURE_2D, id);
    PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    GenerateMipmap(GL_TEXTURE_2D);
    return id;
}

TextureCache::~TextureCache() {
    if (!functionsLoaded()) return;
    for (auto& [key, e] : _entries) DeleteTextures(1, &e.id);
    if (_white) DeleteTextures(1, &_white);
}

GLuint TextureCache::white() {
    if (!_white) {
        const glm::u8vec4 pixel(255);
        _white = createTexture(1, 1, &pixel);
    }
    return _white;
}

GLuint TextureCache::get(const std::shared_ptr<const Texture>& texture) {
    // An image without pixels is treated like a null one.
    if (!texture || texture->width() <= 0 || texture->height() <= 0) return white();
    auto [it, added] = _entries.try_emplace(texture.get());
    Entry& e = it->second;
    // Same address, same owner: the very image (an address can be reused by a new one).
    const bool sameOwner = !e.owner.owner_before(texture) && !texture.owner_before(e.owner);
    if (added || !sameOwner) {
        // The entry's old texture belonged to an expired image at this address, so it is released
        // before its id is overwritten.
        if (e.id) DeleteTextures(1, &e.id);
        e.owner = texture;
        e.id = createTexture(texture->width(), texture->height(), texture->pixels().data());
        ++_uploads;
    }
    return e.id;
}

void TextureCache::collect() {
    for (auto it = _entries.begin(); it != _entries.end();) {
        if (it->second.owner.expired()) {
            DeleteTextures(1, &it->second.id);
            it = _entries.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace platform::gl
