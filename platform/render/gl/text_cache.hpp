#pragma once
// Texts rasterised into textures, one per drawing component, made again only
// when the text or its style changed: steady frames rasterise nothing. The
// texture holds coverage masks, not colours (red: the glyphs, green: the
// outline, blue: the underlay), so colour and fades cost nothing to change.

#include <string>
#include <string_view>
#include <unordered_map>

#include <glm/glm.hpp>

#include "platform/core/object_ref.hpp"
#include "platform/render/gl/gl_functions.hpp"

namespace platform {
class Component;
class Font;
}  // namespace platform

namespace platform::gl {

// Everything that shapes the image; sizes in the raster's pixels.
struct TextStyle {
    const Font* font = nullptr;
    int fontSize = 14;
    int bestFitMin = 0;  // both 0: no best fit
    int bestFitMax = 0;
    glm::vec2 box{0.0f};  // wrapping width and best-fit box
    bool wrap = false;
    float lineSpacing = 1.0f;
    int horizontal = -1;  // -1 left, 0 centre, 1 right
    float outline = 0.0f;
    bool underlay = false;
    glm::vec2 underlayOffset{0.0f};  // +y up
    float underlayDilate = 0.0f;     // negative thins
    float underlaySoftness = 0.0f;
    bool operator==(const TextStyle&) const = default;
};

struct TextImage {
    GLuint texture = 0;  // 0: nothing to draw (empty text or a font failure)
    int width = 0;       // texture pixels
    int height = 0;
    int pad = 0;          // margin around the block for outline and underlay
    glm::ivec2 block{0};  // the laid-out lines, pixels
    int pixelSize = 0;
};

class TextCache {
public:
    TextCache() = default;
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    // The owner's image when its text and style are as last stored; else null.
    const TextImage* find(const Component& owner, std::string_view text, const TextStyle& style);
    // Lays out and rasterises at pixelSize, replacing the owner's old image.
    const TextImage& store(const Component& owner, std::string_view text, const TextStyle& style, Font& font,
                           int pixelSize);
    void collect();

    long rasterizations() const { return _rasterizations; }
    std::size_t size() const { return _entries.size(); }

private:
    struct Entry {
        ObjectRef<const Component> owner;
        std::string text;
        TextStyle style;
        TextImage image;
    };
    std::unordered_map<const Component*, Entry> _entries;
    long _rasterizations = 0;
};

}  // namespace platform::gl
