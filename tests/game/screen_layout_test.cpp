// Elements laid out in layout units follow the screen: placed at once, and
// again, with their text sizes, when the screen changes size.
#include <gtest/gtest.h>

#include "game/screen_layout.hpp"
#include "platform/app/screen.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/text.hpp"
#include "tests/game/game_test_support.hpp"

namespace {

class ScreenLayoutTest : public game_test::GameTest {};

TEST_F(ScreenLayoutTest, PlacesAtOnceAndAgainWhenTheScreenChanges) {
    startEngine();
    platform::Screen::setSize(1080, 1920);
    platform::SceneObject& canvas = platform::SceneObject::create("canvas");
    canvas.addComponent<platform::Canvas>();
    auto& layout = canvas.addComponent<skydive::ScreenLayout>();
    // The numbers are left, top, width, height and text size, in thousandths of the screen. On
    // 1080 x 1920 the width is 0.8 * 1080 = 864 and the height 0.1 * 1920 = 192. The centre lies
    // (50 + 50) / 1000 * 1920 = 192 below the top, hence the subtraction in a space that counts up
    // from the bottom.
    platform::SceneObject& label = skydive::layoutElement("label", canvas, layout, {100, 50, 800, 100, 40});
    auto& text = label.addComponent<platform::Text>("hello");
    const auto* rect = label.getComponent<platform::RectTransform>();
    EXPECT_EQ(rect->size(), glm::vec2(864.0f, 192.0f));
    EXPECT_TRUE(game_test::near(label.transform().position(), {540.0f, 1920.0f - 192.0f, 0.0f}));
    step();
    // 76.8 rounds to 77, and on the 960 rows below 38.4 rounds to 38.
    EXPECT_EQ(text.fontSize, 77) << "40 units of 1920 rows";

    platform::Screen::setSize(540, 960);
    step();
    EXPECT_EQ(rect->size(), glm::vec2(432.0f, 96.0f));
    EXPECT_TRUE(game_test::near(label.transform().position(), {270.0f, 960.0f - 96.0f, 0.0f}));
    EXPECT_EQ(text.fontSize, 38);
    // The upper bound for automatic text sizing has to shrink along with the font size.
    EXPECT_EQ(text.resizeTextMaxSize, 38);
}

}  // namespace
