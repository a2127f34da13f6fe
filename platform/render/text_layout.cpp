/*
 * Splits text at newlines, then wraps each paragraph greedily at spaces, using widths measured by
 * the font. measureText runs the same layout and reduces its lines to the widest width and a total
 * height. The lines are views into the caller's text, which must outlive them.
 */
#include "platform/render/text_layout.hpp"

#include <algorithm>
#include <cmath>

namespace platform {

std::vector<TextLine> layoutText(Font& font, std::string_view text, int pixelSize, float wrapWidth) {
    std::vector<TextLine> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        const std::string_view paragraph =
            text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        if (wrapWidth <= 0.0f || paragraph.empty()) {
            // An empty paragraph still yields a line, so "a\n\nb" gives three lines and an empty
            // text gives one.
            lines.push_back({paragraph, font.measure(paragraph, pixelSize).x});
        } else {
            // Greedy: take words while the line still fits.
            std::size_t lineStart = 0;
            while (lineStart < paragraph.size()) {
                std::size_t lineEnd = lineStart;
                int lineWidth = 0;
                std::size_t cursor = lineStart;
                while (cursor < paragraph.size()) {
                    std::size_t wordEnd = paragraph.find(' ', cursor);
                    if (wordEnd == std::string_view::npos) wordEnd = paragraph.size();
                    // Measures the whole line so far, not the new word alone, so the spaces
                    // between words count too.
                    const std::string_view candidate = paragraph.substr(lineStart, wordEnd - lineStart);
                    const int w = font.measure(candidate, pixelSize).x;
                    // The overflowing word is left for the next line, but only if this line
                    // already holds text; otherwise it is taken anyway, so the loop moves forward.
                    if (w > wrapWidth && lineEnd > lineStart) break;
                    lineEnd = wordEnd;
                    lineWidth = w;
                    cursor = wordEnd + 1;
                    if (w > wrapWidth) break;  // one long word alone
                }
                lines.push_back({paragraph.substr(lineStart, lineEnd - lineStart), lineWidth});
                // Spaces at the break belong to neither line, so the next one starts at a word.
                lineStart = lineEnd;
                while (lineStart < paragraph.size() && paragraph[lineStart] == ' ') ++lineStart;
            }
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

TextMetrics measureText(Font& font, std::string_view text, int pixelSize, float wrapWidth,
                        float lineSpacing) {
    const std::vector<TextLine> lines = layoutText(font, text, pixelSize, wrapWidth);
    TextMetrics m;
    m.lines = static_cast<int>(lines.size());
    for (const TextLine& l : lines) m.width = std::max(m.width, l.width);
    const float lineHeight = static_cast<float>(font.lineHeight(pixelSize)) * lineSpacing;
    // Rounded once over the total: 3 lines of 10.4 pixels give 31, where rounding each line first
    // would give 30.
    m.height = static_cast<int>(std::lround(lineHeight * static_cast<float>(m.lines)));
    return m;
}

}  // namespace platform
