/*
 * Turns a component's text into one padded mask texture and keeps it under the component's
 * address. A caller asks `find` first and calls `store` on a miss; `store` lays out the lines,
 * rasterises them, merges them into a face mask and derives outline and underlay masks from it.
 * The helpers work on 8-bit masks of w * h bytes with the bottom row first. GL textures are owned
 * by the entries and deleted by hand, so a GL context must be current wherever an entry is
 * replaced or dropped.
 */
#include "platform/render/gl/text_cache.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/render/font.hpp"
#include "platform/render/gl/texture_cache.hpp"
#include "platform/render/text_layout.hpp"
#include "platform/render/texture.hpp"
#include "platform/scene/component.hpp"

namespace platform::gl {
namespace {

using Mask = std::vector<std::uint8_t>;

// Grows coverage by an antialiased disc of `radius` pixels.
Mask dilate(const Mask& src, int w, int h, float radius) {
    if (radius <= 0.0f) return src;
    const int r = static_cast<int>(std::ceil(radius));
    // The weights depend on the offset alone, so they are computed once. For radius 1.5, r is 2:
    // distance 1 weighs 1, the diagonal 1.41 about 0.59 and distance 2 weighs 0, which gives the
    // soft rim.
    std::vector<float> weight(static_cast<std::size_t>((2 * r + 1) * (2 * r + 1)));
    for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
            const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
            weight[static_cast<std::size_t>((dy + r) * (2 * r + 1) + dx + r)] =
                std::clamp(radius + 0.5f - d, 0.0f, 1.0f);
        }
    }
    Mask out(src.size(), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float best = 0.0f;
            // Weights never exceed 1, so 255 cannot be beaten and the remaining rows can be
            // skipped. Neighbours outside the image count as empty.
            for (int dy = -r; dy <= r && best < 255.0f; ++dy) {
                const int sy = y + dy;
                if (sy < 0 || sy >= h) continue;
                for (int dx = -r; dx <= r; ++dx) {
                    const int sx = x + dx;
                    if (sx < 0 || sx >= w) continue;
                    const float v = src[static_cast<std::size_t>(sy * w + sx)] *
                                    weight[static_cast<std::size_t>((dy + r) * (2 * r + 1) + dx + r)];
                    best = std::max(best, v);
                }
            }
            out[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>(best + 0.5f);
        }
    }
    return out;
}

// Thinning the glyphs is growing the background: invert, dilate, invert back. The radius is given
// as a positive number.
Mask erode(const Mask& src, int w, int h, float radius) {
    Mask inverse(src.size());
    for (std::size_t i = 0; i < src.size(); ++i) inverse[i] = static_cast<std::uint8_t>(255 - src[i]);
    Mask grown = dilate(inverse, w, h, radius);
    for (auto& v : grown) v = static_cast<std::uint8_t>(255 - v);
    return grown;
}

// Box blur, horizontal then vertical.
Mask blur(const Mask& src, int w, int h, int radius) {
    if (radius <= 0) return src;
    Mask tmp(src.size());
    Mask out(src.size());
    const int n = 2 * radius + 1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int k = -radius; k <= radius; ++k) {
                // Repeating the edge pixel keeps the sample count at n, so the division below
                // holds at the borders too. It truncates: 255, 0, 0 averages to 85.
                const int sx = std::clamp(x + k, 0, w - 1);
                sum += src[static_cast<std::size_t>(y * w + sx)];
            }
            tmp[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>(sum / n);
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int k = -radius; k <= radius; ++k) {
                const int sy = std::clamp(y + k, 0, h - 1);
                sum += tmp[static_cast<std::size_t>(sy * w + x)];
            }
            out[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>(sum / n);
        }
    }
    return out;
}

// Moves the mask right by ox and up by oy, since rows run bottom-up; uncovered pixels become 0 and
// those pushed past the edge are lost, which the padding in `store` has to prevent.
Mask shifted(const Mask& src, int w, int h, int ox, int oy) {
    Mask out(src.size(), 0);
    for (int y = 0; y < h; ++y) {
        const int sy = y - oy;
        if (sy < 0 || sy >= h) continue;
        for (int x = 0; x < w; ++x) {
            const int sx = x - ox;
            if (sx >= 0 && sx < w)
                out[static_cast<std::size_t>(y * w + x)] = src[static_cast<std::size_t>(sy * w + sx)];
        }
    }
    return out;
}

}  // namespace

TextCache::~TextCache() {
    if (!functionsLoaded()) return;
    for (auto& [key, e] : _entries) {
        if (e.image.texture) DeleteTextures(1, &e.image.texture);
    }
}

const TextImage* TextCache::find(const Component& owner, std::string_view text, const TextStyle& style) {
    const auto it = _entries.find(&owner);
    if (it == _entries.end()) return nullptr;
    const Entry& e = it->second;
    // The key is a bare address, so the stored reference must also yield this owner. The pixel
    // size is not compared, so it has to follow from the style. A hit may hold texture 0, which
    // keeps blank or failed text from being tried again while nothing changes.
    if (e.owner.get() != &owner || e.text != text || !(e.style == style)) return nullptr;
    return &e.image;
}

const TextImage& TextCache::store(const Component& owner, std::string_view text, const TextStyle& style,
                                  Font& font, int pixelSize) {
    ++_rasterizations;
    Entry& e = _entries[&owner];
    // The text and style are recorded before any early return, so that empty and failed results
    // are found next time as well. The returned reference stays valid until `collect` erases the
    // entry, but another `store` for the owner overwrites the image behind it.
    e.owner = &owner;
    e.text.assign(text.data(), text.size());
    e.style = style;
    if (e.image.texture) DeleteTextures(1, &e.image.texture);
    e.image = TextImage{};
    e.image.pixelSize = pixelSize;
    if (text.empty()) return e.image;

    const std::vector<TextLine> lines = layoutText(font, text, pixelSize, style.wrap ? style.box.x : 0.0f);
    const float lineHeight = static_cast<float>(font.lineHeight(pixelSize)) * style.lineSpacing;
    const int fontHeight = font.measure({}, pixelSize).y;
    std::vector<std::shared_ptr<Texture>> rasters(lines.size());
    int blockWidth = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].text.empty() && font.rasterize(lines[i].text, pixelSize, rasters[i])) {
            blockWidth = std::max(blockWidth, rasters[i]->width());
        }
    }
    if (blockWidth == 0) return e.image;  // only blank lines, or the font failed (it said why)
    const int lineCount = static_cast<int>(lines.size());
    const int blockHeight =
        std::max(static_cast<int>(std::lround(lineHeight * static_cast<float>(lineCount))),
                 static_cast<int>(std::ceil(lineHeight * static_cast<float>(lineCount - 1))) + fontHeight);

    // The margin must hold whichever effect reaches further. Outline 2 against an underlay with
    // offset (3, -4), dilate 1 and softness 2 gives max(2, 4 + 1 + 2) = 7, so pad is 8. A thinning
    // dilate adds nothing.
    float reach = style.outline;
    if (style.underlay) {
        reach = std::max(reach, std::max(std::abs(style.underlayOffset.x), std::abs(style.underlayOffset.y)) +
                                    std::max(style.underlayDilate, 0.0f) + style.underlaySoftness);
    }
    const int pad = static_cast<int>(std::ceil(std::max(reach, 0.0f))) + 1;  // 1: no bleeding under filtering
    const int w = blockWidth + 2 * pad;
    const int h = blockHeight + 2 * pad;

    // Masks are kept bottom-up, like every texture.
    Mask face(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Texture* line = rasters[i].get();
        if (!line) continue;
        const int free = blockWidth - line->width();
        const int x0 = pad + (style.horizontal < 0 ? 0 : style.horizontal == 0 ? free / 2 : free);
        const int top = pad + static_cast<int>(std::lround(lineHeight * static_cast<float>(i)));
        for (int row = 0; row < line->height(); ++row) {
            // Rasters are bottom-up too, while lines are placed from the top. With h = 20 and top
            // = 3, a raster's highest row lands on y = 16.
            const int fromTop = top + (line->height() - 1 - row);
            if (fromTop >= h) continue;
            const int y = h - 1 - fromTop;
            for (int x = 0; x < line->width() && x0 + x < w; ++x) {
                std::uint8_t& dst = face[static_cast<std::size_t>(y * w + x0 + x)];
                // Tight line spacing can make rasters overlap; taking the maximum stops one line's
                // empty pixels from erasing another's glyphs.
                dst = std::max(dst, line->pixel(x, row).w);
            }
        }
    }
    const Mask outline = style.outline > 0.0f ? dilate(face, w, h, style.outline) : Mask{};
    Mask underlay;
    if (style.underlay) {
        underlay = style.underlayDilate >= 0.0f ? dilate(face, w, h, style.underlayDilate)
                                                : erode(face, w, h, -style.underlayDilate);
        underlay = blur(underlay, w, h, static_cast<int>(std::lround(style.underlaySoftness)));
        underlay = shifted(underlay, w, h, static_cast<int>(std::lround(style.underlayOffset.x)),
                           static_cast<int>(std::lround(style.underlayOffset.y)));
    }
    std::vector<glm::u8vec4> pixels(face.size());
    for (std::size_t i = 0; i < face.size(); ++i) {
        pixels[i] = {face[i], outline.empty() ? 0 : outline[i], underlay.empty() ? 0 : underlay[i], 255};
    }
    e.image.texture = createTexture(w, h, pixels.data());
    e.image.width = w;
    e.image.height = h;
    e.image.pad = pad;
    e.image.block = {blockWidth, blockHeight};
    return e.image;
}

void TextCache::collect() {
    for (auto it = _entries.begin(); it != _entries.end();) {
        if (!it->second.owner) {
            // An entry has no destructor that frees its texture, so the name must be deleted
            // before the erase loses it.
            if (it->second.image.texture) DeleteTextures(1, &it->second.image.texture);
            it = _entries.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace platform::gl
