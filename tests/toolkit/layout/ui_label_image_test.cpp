/*
 * Checks how a label and an icon share one box measured in layout units, thousandths of the screen
 * on each axis. A test builds a group through make() on the fixture's canvas, then reads positions
 * back through UIPositioner and sizes from the components. Expected positions come largely from
 * the text width measured at run time, not from fixed glyph sizes. The last tests cover text that
 * is too wide, the setters, an unknown alignment and a destroyed group.
 */
#include "toolkit/layout/ui_label_image.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/ui/image.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/text.hpp"
#include "tests/toolkit/layout/layout_fixture.hpp"
#include "toolkit/layout/ui_positioner.hpp"

namespace toolkit {
namespace {

using platform::SceneObject;
using platform::TextAnchor;

// A box 800 x 50 at (100, 100), an icon 50 wide, a gap of 10, fonts 30 thousandths high.
class UILabelImageTest : public testing::LayoutFixture {
protected:
    // A width above 0 keeps the fixture from calling GetParam(), which has no value to give under
    // TEST_F.
    UILabelImageTest() : LayoutFixture(testing::kPhone) {}

    // The box ends at x = 900, and beside the icon and gap there is room for 800 - 50 - 10 = 740
    // of text.
    UILabelImage make(std::string_view label, int align, bool imageBeforeLabel) {
        return UILabelImage(canvas, 800, 50, 100, 100, 50, 30, 10, "star", "DejaVuSans", label, align,
                            {1, 1, 1, 1}, imageBeforeLabel);
    }
    // Converts pixels back to layout units: on this screen 864 px x 1000 / 1080 = 800.
    float labelWidth(const UILabelImage& li) const {
        return li.text->getComponent<platform::RectTransform>()->width() * 1000.0f / W;
    }
    static TextAnchor labelAlignment(const UILabelImage& li) {
        return li.text->getComponent<platform::Text>()->alignment;
    }
};

TEST_F(UILabelImageTest, TheGroupIsLaidOutByAlignAndIconSide) {
    struct Case {
        int align;
        bool imageBeforeLabel;
        TextAnchor labelAlign;
        // In terms of a, the text's natural width, and d, half the room left over.
        std::function<float(float a, float d)> labelLeft, labelWidth, iconX;
    };
    // Icon first: the text starts 60 after the icon's left edge. Text first: the icon starts 10
    // after the text ends, so 100 + a + 10 on the left, or a fixed 900 - 50 = 850 on the right.
    // Left-aligned text before the icon keeps the full box width of 800, since its left edge
    // already places it.
    const Case cases[] = {
        {UILabelImage::ALIGN_LEFT, true, TextAnchor::MiddleLeft, [](float, float) { return 160.0f; },
         [](float a, float) { return a; }, [](float, float) { return 100.0f; }},
        {UILabelImage::ALIGN_LEFT, false, TextAnchor::MiddleLeft, [](float, float) { return 100.0f; },
         [](float, float) { return 800.0f; }, [](float a, float) { return 110.0f + a; }},
        {UILabelImage::ALIGN_RIGHT, true, TextAnchor::MiddleLeft, [](float a, float) { return 900.0f - a; },
         [](float a, float) { return a; }, [](float a, float) { return 840.0f - a; }},
        {UILabelImage::ALIGN_RIGHT, false, TextAnchor::MiddleRight, [](float a, float) { return 840.0f - a; },
         [](float a, float) { return a; }, [](float, float) { return 850.0f; }},
        {UILabelImage::ALIGN_CENTER, true, TextAnchor::MiddleLeft, [](float, float d) { return 160.0f + d; },
         [](float a, float) { return a; }, [](float, float d) { return 100.0f + d; }},
        {UILabelImage::ALIGN_CENTER, false, TextAnchor::MiddleRight,
         [](float, float d) { return 100.0f + d; }, [](float a, float) { return a; },
         [](float a, float d) { return 110.0f + d + a; }},
    };
    for (const Case& c : cases) {
        const UILabelImage li = make("Coins", c.align, c.imageBeforeLabel);
        const float a = UIPositioner::getTextWidth(*li.text);
        // The formulas hold only for text that fits. A wider one would make d negative, so the
        // test stops here.
        ASSERT_GT(a, 20.0f);
        ASSERT_LT(a, 740.0f);  // fits beside the icon
        // With a = 100, d is 320: the icon sits at 420 and the text runs from 480 to 580, which
        // leaves 320 on both sides.
        const float d = (740.0f - a) * 0.5f;
        const std::string where = std::to_string(c.align) + (c.imageBeforeLabel ? " before" : " after");
        EXPECT_EQ(labelAlignment(li), c.labelAlign) << where;
        EXPECT_NEAR(UIPositioner::getX(*li.text), c.labelLeft(a, d), 1e-2f) << where;
        EXPECT_NEAR(labelWidth(li), c.labelWidth(a, d), 1e-2f) << where;
        EXPECT_NEAR(UIPositioner::getX(*li.image), c.iconX(a, d), 1e-2f) << where;
        EXPECT_NEAR(UIPositioner::getY(*li.text), 100.0f, 1e-2f) << where;
        EXPECT_NEAR(UIPositioner::getY(*li.image), 100.0f, 1e-2f) << where;
    }
}

TEST_F(UILabelImageTest, CentredIconGapAndTextFormOneGroup) {
    const UILabelImage li = make("Coins", UILabelImage::ALIGN_CENTER, true);
    const float a = UIPositioner::getTextWidth(*li.text);
    const float iconLeft = UIPositioner::getX(*li.image);
    const float textRight = UIPositioner::getX(*li.text) + labelWidth(li);
    EXPECT_NEAR(iconLeft - 100.0f, 900.0f - textRight, 1e-2f);           // equal margins
    EXPECT_NEAR(UIPositioner::getX(*li.text) - iconLeft, 60.0f, 1e-2f);  // icon + gap
    EXPECT_NEAR(textRight - iconLeft, 60.0f + a, 1e-2f);
    // Icon and text hang under one object of their own, so moving or hiding that object takes both
    // along.
    EXPECT_EQ(li.image->transform().parent(), &li.sceneObject->transform());
    EXPECT_EQ(li.text->transform().parent(), &li.sceneObject->transform());
    EXPECT_EQ(li.sceneObject->transform().parent(), &canvas.transform());
    EXPECT_EQ(li.image->getComponent<platform::Image>()->sprite, UIResources::getSprite("star"));
}

TEST_F(UILabelImageTest, ATextTooWideGetsTheRoomBesideTheIconAndAFontThatFits) {
    const UILabelImage li = make(std::string(60, 'W'), UILabelImage::ALIGN_LEFT, true);
    auto* text = li.text->getComponent<platform::Text>();
    // The measured width is the natural one and is not cut to the label's box, which is what tells
    // the wide case from the fitting one.
    ASSERT_GT(UIPositioner::getTextWidth(*li.text), 740.0f);
    EXPECT_NEAR(labelWidth(li), 740.0f, 1e-2f);  // width - gap - imageWidth exactly
    EXPECT_TRUE(text->resizeTextForBestFit);
    EXPECT_EQ(text->resizeTextMaxSize, 57);  // 1920 x 30 / 1000, truncated
    EXPECT_EQ(text->resizeTextMinSize, 1);
    // Strictly below the maximum, so the fit really shrank the text.
    EXPECT_LT(text->fittedFontSize(), 57);
    EXPECT_GE(text->fittedFontSize(), 1);
}

TEST_F(UILabelImageTest, SettersAndAnUnknownAlignment) {
    UILabelImage li = make("x", UILabelImage::ALIGN_RIGHT, false);
    // A number is accepted as well and is shown in decimal.
    li.setText(42);
    EXPECT_EQ(li.text->getComponent<platform::Text>()->text, "42");
    li.setImage("circle");
    EXPECT_EQ(li.image->getComponent<platform::Image>()->sprite, UIResources::getSprite("circle"));
    li.setActive(false);
    EXPECT_FALSE(li.sceneObject->activeSelf());

    // Another align value sets the text and leaves the boxes where Label and Image put them.
    const UILabelImage odd = make("Coins", 7, true);
    EXPECT_EQ(odd.text->getComponent<platform::Text>()->text, "Coins");
    EXPECT_NEAR(UIPositioner::getX(*odd.text), 100.0f, 1e-2f);
    EXPECT_NEAR(labelWidth(odd), 800.0f, 1e-2f);
    EXPECT_NEAR(UIPositioner::getX(*odd.image), 100.0f, 1e-2f);

    // Once the group is gone the wrapper does nothing.
    SceneObject::destroy(*li.sceneObject);
    // A frame runs after destroy() before the wrapper is used again. Its text handle then reads
    // null, so the three setters below must cope with handles whose objects are gone.
    engine.step();
    li.setText("after");
    li.setImage("star");
    li.setActive(true);
    EXPECT_EQ(li.text.get(), nullptr);
}

}  // namespace
}  // namespace toolkit
