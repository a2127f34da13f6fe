/*
 * Checks text measurement against relations between sizes, not fixed pixel widths, so the tests do
 * not hang on exact glyph metrics. Width, line count and best fit are read again after each change
 * of a public field, with no refresh call between.
 */
#include "platform/ui/text.hpp"

#include <gtest/gtest.h>

#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/rect_transform.hpp"

using namespace platform;

namespace {

class TextFixture : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test measures without a
    // font.
    void SetUp() override { ASSERT_NE(Font::defaultFont(), nullptr) << "fonts-dejavu-core is needed"; }
    Text& make(std::string s, int size) {
        auto& t = SceneObject::create("label").addComponent<Text>(std::move(s));
        t.fontSize = size;
        return t;
    }
    Engine engine;
};

}  // namespace

TEST_F(TextFixture, PreferredWidthGrowsWithLengthAndSize) {
    const struct {
        const char* shorter;
        const char* longer;
        int size;
    } cases[] = {{"1", "12", 20}, {"Play", "Play again", 32}, {"iii", "WWW", 40}};
    for (const auto& c : cases) {
        Text& a = make(c.shorter, c.size);
        Text& b = make(c.longer, c.size);
        EXPECT_GT(a.preferredWidth(), 0.0f) << c.shorter;
        EXPECT_GT(b.preferredWidth(), a.preferredWidth()) << c.longer;
        const float small = b.preferredWidth();
        b.fontSize = c.size * 2;
        // Twice the size should give about twice the width; the 10 percent either way leaves room
        // for rounding in the glyph metrics.
        EXPECT_GT(b.preferredWidth(), small * 1.8f) << c.longer;
        EXPECT_LT(b.preferredWidth(), small * 2.2f) << c.longer;
    }
}

TEST_F(TextFixture, PreferredHeightCountsLines) {
    Text& t = make("Level", 30);
    const float one = t.preferredHeight();
    EXPECT_GT(one, 30.0f);  // a line is taller than the glyph size
    EXPECT_LT(one, 45.0f);
    t.text = "Level\nComplete";
    EXPECT_FLOAT_EQ(t.preferredHeight(), 2.0f * one);
    t.text = "Level Complete";
    // The width is measured before it is set. At 60 percent of the full line the two words no
    // longer fit side by side, but either fits alone, hence two lines.
    t.rectTransform().setWidth(t.preferredWidth() * 0.6f);
    EXPECT_FLOAT_EQ(t.preferredHeight(), 2.0f * one);  // wraps inside the rectangle
    t.horizontalOverflow = HorizontalWrapMode::Overflow;
    EXPECT_FLOAT_EQ(t.preferredHeight(), one);
    // Without a font the width is zero, not an error.
    t.font = nullptr;
    EXPECT_EQ(t.preferredWidth(), 0.0f);
}

TEST_F(TextFixture, BestFitFindsTheLargestSizeThatFits) {
    Text& t = make("Collect the outfits", 60);
    t.rectTransform().setSize({200, 40});
    EXPECT_EQ(t.fittedFontSize(), 60);  // best fit off
    t.resizeTextForBestFit = true;
    t.resizeTextMinSize = 1;
    t.resizeTextMaxSize = 60;
    t.horizontalOverflow = HorizontalWrapMode::Overflow;
    const int size = t.fittedFontSize();
    EXPECT_LT(size, 60);
    t.fontSize = size;
    EXPECT_LE(t.preferredWidth(), 200.0f);
    // One size up must break the width or the height limit, which proves that the size found is
    // the largest and not just one that fits.
    t.fontSize = size + 1;
    EXPECT_TRUE(t.preferredWidth() > 200.0f || t.preferredHeight() > 40.0f);
}
