#pragma once
// A UI text: a string drawn with a TrueType font at a pixel size inside the
// element's rectangle. Preferred sizes are measured with the real font.

#include <memory>
#include <string>

#include "platform/render/font.hpp"
#include "platform/render/text_anchor.hpp"
#include "platform/ui/graphic.hpp"

namespace platform {

enum class HorizontalWrapMode { Wrap, Overflow };

class Text : public Graphic {
public:
    Text();  // DejaVu Sans, size 14, black, upper left
    explicit Text(std::string text);

    std::string text;
    std::shared_ptr<Font> font;  // null: nothing is drawn or measured
    int fontSize = 14;           // pixels
    TextAnchor alignment = TextAnchor::UpperLeft;
    float lineSpacing = 1.0f;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 10;
    int resizeTextMaxSize = 40;

    // Width of the widest line, unwrapped, at fontSize; pixels.
    float preferredWidth();
    // Height of all lines (wrapped at the rectangle's width when wrapping), at fontSize; pixels.
    float preferredHeight();
    // The size drawn: fontSize, or with best fit the largest size from
    // min to max whose text fits the rectangle.
    int fittedFontSize();
};

}  // namespace platform
