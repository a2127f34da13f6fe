/*
 * Checks text measuring, rasterising, line wrapping and load failures against the system's default
 * font. Widths are compared with each other or with loose bounds rather than exact pixel counts,
 * so the tests don't depend on precise glyph metrics.
 */
#include "platform/render/font.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/console.hpp"
#include "platform/render/text_layout.hpp"

using namespace platform;

TEST(Font, MeasuresAndDrawsWithTheSystemFont) {
    auto font = Font::defaultFont();
    ASSERT_NE(font, nullptr) << "fonts-dejavu-core is needed";
    EXPECT_EQ(font->name(), "DejaVuSans");
    const glm::ivec2 size = font->measure("Skydive", 32);
    EXPECT_GT(size.x, 32 * 2);
    EXPECT_GE(font->lineHeight(32), 32);
    std::shared_ptr<Texture> drawn;
    ASSERT_TRUE(font->rasterize("Skydive", 32, drawn));
    EXPECT_EQ(drawn->width(), size.x);
    int inked = 0;
    // Counts pixels whose alpha is above half, which shows that glyphs were really drawn and not
    // just a texture of the right size.
    for (const auto& p : drawn->pixels()) inked += p.w > 128 ? 1 : 0;
    EXPECT_GT(inked, 50);
    EXPECT_FALSE(font->rasterize("", 32, drawn));
    EXPECT_EQ(font->measure("", 32).x, 0);
}

TEST(Font, LayoutWrapsWordsAtTheWidth) {
    auto font = Font::defaultFont();
    ASSERT_NE(font, nullptr);
    const int word = font->measure("outfit", 20).x;
    // Two words and a space fit into 2.5 word widths but three words don't, so the first line
    // breaks after the second word; the newline then forces the third line.
    const auto lines = layoutText(*font, "outfit outfit outfit\nbag", 20, static_cast<float>(word) * 2.5f);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "outfit outfit");
    EXPECT_EQ(lines[1].text, "outfit");
    EXPECT_EQ(lines[2].text, "bag");
    // A word wider than the line gets a line of its own.
    EXPECT_EQ(layoutText(*font, "parachute", 20, 5.0f).size(), 1u);
}

TEST(Font, NotAFontIsAnError) {
    const std::string path = ::testing::TempDir() + "font_test_not_a_font.ttf";
    // The unnamed stream closes at the end of this statement, so the text is on disk before load()
    // opens the file.
    std::ofstream(path) << "plain text";
    ConsoleCapture capture;
    EXPECT_EQ(Font::load(path, "broken"), nullptr);
    EXPECT_EQ(Font::load("/no/such/font.ttf", "missing"), nullptr);
    EXPECT_TRUE(capture.contains(LogChannel::Error, "Font: cannot open \"/no/such/font.ttf\""));
    std::remove(path.c_str());
}
