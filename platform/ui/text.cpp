/*
 * Measures a string with its font, both for preferred sizes and to search for the largest font
 * size that fits the rectangle.
 */
#include "platform/ui/text.hpp"

#include <algorithm>

#include "platform/render/text_layout.hpp"
#include "platform/ui/rect_transform.hpp"

namespace platform {

Text::Text() : font(Font::defaultFont()) { color = {0.196f, 0.196f, 0.196f, 1.0f}; }

Text::Text(std::string t) : Text() { text = std::move(t); }

float Text::preferredWidth() {
    if (!font) return 0.0f;
    return static_cast<float>(measureText(*font, text, fontSize, 0.0f, lineSpacing).width);
}

float Text::preferredHeight() {
    if (!font) return 0.0f;
    // As in preferredWidth, a wrap width of 0 leaves lines unwrapped.
    const float wrap = horizontalOverflow == HorizontalWrapMode::Wrap ? rectTransform().width() : 0.0f;
    return static_cast<float>(measureText(*font, text, fontSize, wrap, lineSpacing).height);
}

int Text::fittedFontSize() {
    if (!resizeTextForBestFit || !font) return fontSize;
    const glm::vec2 box = rectTransform().size();
    const bool wrap = horizontalOverflow == HorizontalWrapMode::Wrap;
    auto fits = [&](int size) {
        const TextMetrics m = measureText(*font, text, size, wrap ? box.x : 0.0f, lineSpacing);
        return static_cast<float>(m.width) <= box.x && static_cast<float>(m.height) <= box.y;
    };
    // Forces 1 <= lo <= hi; a maximum below the minimum leaves just the minimum.
    int lo = std::max(1, resizeTextMinSize);
    int hi = std::max(lo, resizeTextMaxSize);
    // Text too big even at the minimum is returned at that size; past here, lo is known to fit.
    if (!fits(lo)) return lo;
    while (lo < hi) {  // largest size that fits
        // Rounding up keeps the loop moving: with lo = 10 and hi = 11, rounding down would try 10
        // for ever.
        const int mid = (lo + hi + 1) / 2;
        if (fits(mid)) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return lo;
}

}  // namespace platform
