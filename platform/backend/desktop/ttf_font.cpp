/*
 * Measures and draws text with SDL_ttf, which needs a separate open font for each pixel size. The
 * measuring and drawing methods get theirs from face(), which searches this font's short list of
 * open sizes before it opens the file again. Text passes through one scratch buffer per font, and
 * drawn text comes out as a white texture.
 */
#include "platform/render/font.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>

#include "platform/core/console.hpp"
#include "platform/backend/desktop/surface_texture.hpp"

namespace platform {

namespace {
// Sizes kept open per font; a text that shrinks to fit may try many.
constexpr std::size_t kMaxOpenSizes = 24;

TTF_Font* ttf(void* face) { return static_cast<TTF_Font*>(face); }

// SDL2_ttf is set up once per process, the first time a font needs it.
bool ensureTtf() {
    // The static keeps a failure as well, so SDL_ttf is not started again after one.
    static const bool ready = [] {
        if (TTF_Init() != 0) {
            Console::error(std::string("Font: SDL_ttf could not start: ") + TTF_GetError());
            return false;
        }
        return true;
    }();
    return ready;
}

}  // namespace

std::shared_ptr<Font> Font::load(const std::string& path, std::string name) {
    if (!ensureTtf()) return nullptr;
    std::shared_ptr<Font> font(new Font(path, std::move(name)));
    // Opening one size shows that the file is usable, and that size stays open for later.
    if (!font->face(16)) return nullptr;  // face() already said why
    return font;
}

std::shared_ptr<Font> Font::defaultFont() {
    static const std::shared_ptr<Font> font = load(kDefaultFontPath, "DejaVuSans");
    return font;
}

Font::~Font() {
    for (auto& [size, f] : _faces) TTF_CloseFont(ttf(f));
}

void* Font::face(int pixelSize) {
    // Clamped before the search, so sizes 0 and 1 share one entry.
    pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
    for (auto& [size, f] : _faces) {
        if (size == pixelSize) return f;
    }
    if (!ensureTtf()) return nullptr;
    TTF_Font* opened = TTF_OpenFont(_path.c_str(), pixelSize);
    if (!opened) {
        Console::error("Font: cannot open \"" + _path + "\" at size " + std::to_string(pixelSize) + ": " +
                       TTF_GetError());
        return nullptr;
    }
    // The front entry is the one opened longest ago, not the one least used. Closing it
    // invalidates pointers that face() returned for that size, so callers fetch theirs anew each
    // time.
    if (_faces.size() >= kMaxOpenSizes) {
        TTF_CloseFont(ttf(_faces.front().second));
        _faces.erase(_faces.begin());
    }
    _faces.emplace_back(pixelSize, opened);
    return opened;
}

const char* Font::terminated(std::string_view text) {
    // A view need not end in NUL, but SDL_ttf expects it. The pointer holds until the next call on
    // this font.
    _scratch.assign(text.data(), text.size());
    return _scratch.c_str();
}

glm::ivec2 Font::measure(std::string_view utf8, int pixelSize) {
    TTF_Font* f = ttf(face(pixelSize));
    if (!f) return {0, 0};
    int w = 0;
    int h = 0;
    // Empty text has no width but keeps the height of a line.
    if (utf8.empty()) return {0, TTF_FontHeight(f)};
    if (TTF_SizeUTF8(f, terminated(utf8), &w, &h) != 0) return {0, 0};
    return {w, h};
}

int Font::lineHeight(int pixelSize) {
    TTF_Font* f = ttf(face(pixelSize));
    return f ? TTF_FontLineSkip(f) : 0;
}

int Font::ascent(int pixelSize) {
    TTF_Font* f = ttf(face(pixelSize));
    return f ? TTF_FontAscent(f) : 0;
}

bool Font::rasterize(std::string_view utf8, int pixelSize, std::shared_ptr<Texture>& out) {
    TTF_Font* f = ttf(face(pixelSize));
    if (!f || utf8.empty()) return false;
    SDL_Surface* drawn = TTF_RenderUTF8_Blended(f, terminated(utf8), SDL_Color{255, 255, 255, 255});
    if (!drawn) return false;
    std::shared_ptr<Texture> texture = takeSurfaceAsTexture(drawn, _name + " text");
    if (!texture) return false;
    // Assigned only on success, so a failed call leaves the caller's texture as it was.
    out = std::move(texture);
    return true;
}

}  // namespace platform
