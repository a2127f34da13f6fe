#pragma once
// A TrueType font, opened once per pixel size and kept. The back end reads and
// draws it; measuring needs no display.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "platform/render/texture.hpp"

namespace platform {

class Font {
public:
    static constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    static constexpr int kMaxPixelSize = 1024;

    // Null (and a console error) when the file is not a readable font.
    static std::shared_ptr<Font> load(const std::string& path, std::string name);
    // DejaVu Sans from the system, loaded once per process; null when missing.
    static std::shared_ptr<Font> defaultFont();

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const std::string& name() const { return _name; }
    const std::string& path() const { return _path; }

    // Width and height in pixels of one line at a pixel size (clamped to
    // 1..kMaxPixelSize); {0, 0} when the font cannot be opened at that size.
    glm::ivec2 measure(std::string_view utf8, int pixelSize);
    int lineHeight(int pixelSize);  // baseline to baseline, pixels
    int ascent(int pixelSize);      // pixels above the baseline
    // One line drawn white with antialiasing into an RGBA texture; false on failure.
    bool rasterize(std::string_view utf8, int pixelSize, std::shared_ptr<Texture>& out);

private:
    Font(std::string path, std::string name) : _path(std::move(path)), _name(std::move(name)) {}
    // The back end's handle of the font at one pixel size; null when it cannot open.
    void* face(int pixelSize);
    const char* terminated(std::string_view text);

    std::string _path;
    std::string _name;
    std::vector<std::pair<int, void*>> _faces;  // by pixel size
    std::string _scratch;
};

}  // namespace platform
