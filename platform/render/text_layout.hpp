#pragma once
// Breaks text into lines ('\n', and words wrapped at a width) and measures
// it with a font. Shared by UI texts and text meshes.

#include <string_view>
#include <vector>

#include "platform/render/font.hpp"

namespace platform {

struct TextLine {
    std::string_view text;
    int width = 0;  // pixels
};

struct TextMetrics {
    int width = 0;   // widest line, pixels
    int height = 0;  // lines x line height x spacing, pixels
    int lines = 0;
};

// wrapWidth <= 0: no wrapping. A word wider than wrapWidth gets a line of its own.
std::vector<TextLine> layoutText(Font& font, std::string_view text, int pixelSize, float wrapWidth);
TextMetrics measureText(Font& font, std::string_view text, int pixelSize, float wrapWidth,
                        float lineSpacing = 1.0f);

}  // namespace platform
