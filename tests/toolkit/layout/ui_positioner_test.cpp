/*
 * Checks the conversion between layout units and screen pixels, and the images, labels, sprites
 * and sounds built with it. Layout units count y down from the top while pixel positions count it
 * up from the bottom, so expected heights are flipped. The parameterised tests derive their values
 * from W and H on two screens, and the phone tests use exact pixel figures. The camera view size
 * is state that outlives a call, so one test builds a new engine for each way of fixing it.
 */
#include "toolkit/layout/ui_positioner.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/assets/sound_player.hpp"
#include "platform/render/particle_effect.hpp"
#include "platform/render/renderer.hpp"
#include "platform/render/sprite_renderer.hpp"
#include "platform/ui/canvas_group.hpp"
#include "platform/ui/event_system.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/text.hpp"
#include "tests/toolkit/layout/layout_fixture.hpp"
#include "toolkit/input/ui_click.hpp"

namespace toolkit {
namespace {

using platform::SceneObject;
using testing::kPhone;
using testing::kRound;

// The rectangle's own size in pixels, without the transform's scale. The object must have a
// RectTransform, as the pointer is not checked.
glm::vec2 sizeOf(const SceneObject& o) { return o.getComponent<platform::RectTransform>()->size(); }
// In pixels for canvas elements, with y up. For a plain image this is the centre of its box, not a
// corner.
glm::vec3 positionOf(const SceneObject& o) { return o.transform().position(); }

// Compares each axis by itself. A tolerance of 0 demands exact equality.
void expectNear(glm::vec2 got, glm::vec2 want, float tolerance = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
}

// --- On both screens. ---

class UIPositionerOnScreens : public testing::LayoutFixture {};

// The fixture's default screen has width 0, so each run takes its size from GetParam(). The
// suffix, such as 1080x1920, keeps to characters allowed in test names.
INSTANTIATE_TEST_SUITE_P(Screens, UIPositionerOnScreens, ::testing::Values(kPhone, kRound),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

TEST_P(UIPositionerOnScreens, ConversionsBetweenLayoutUnitsAndPixels) {
    EXPECT_FLOAT_EQ(UIPositioner::getScaledX(250.0f), W / 4.0f);
    EXPECT_FLOAT_EQ(UIPositioner::getScaledY(100.0f), H / 10.0f);
    EXPECT_FLOAT_EQ(UIPositioner::getPixelToX(W / 2.0f), 500.0f);
    EXPECT_FLOAT_EQ(UIPositioner::getPixelToY(0.0f), 1000.0f);  // the bottom row
    EXPECT_FLOAT_EQ(UIPositioner::getPixelToY(H), 0.0f);        // the top row
    EXPECT_FLOAT_EQ(UIPositioner::getPixelToY(H / 4.0f), 750.0f);
    // No flip here: a quarter of the height gives 250, where getPixelToY gives 750 for the same
    // pixel.
    EXPECT_FLOAT_EQ(UIPositioner::getScreenPixelToY(H / 4.0f), 250.0f);
    // Height over width: about 1.78 on the phone, 2 on the other screen.
    EXPECT_FLOAT_EQ(UIPositioner::getScaledYX(), H / W);
}

TEST_P(UIPositionerOnScreens, ImagesAreCentredInTheirBoxAndSizedToIt) {
    struct Case {
        float width, height, left, top;
    };
    // A box touching the top, the whole screen, a box flush with the right and bottom edges (900 +
    // 100 and 950 + 50), and a small one off every edge.
    const Case cases[] = {{500, 100, 250, 0}, {1000, 1000, 0, 0}, {100, 50, 900, 950}, {10, 20, 30, 40}};
    for (const Case& c : cases) {
        SceneObject& image =
            UIPositioner::Image(canvas, UIResources::getSprite("button"), c.width, c.height, c.left, c.top);
        expectNear(sizeOf(image), {W * c.width / 1000.0f, H * c.height / 1000.0f});
        const glm::vec3 p = positionOf(image);
        EXPECT_NEAR(p.x, W * (c.left + c.width / 2.0f) / 1000.0f, 1e-3f);
        // The centre lies top + height / 2 below the top edge, then y is flipped. For the first
        // box on 1920 that is 1920 x (1000 - 0 - 50) / 1000 = 1824.
        EXPECT_NEAR(p.y, H * (1000.0f - c.top - c.height / 2.0f) / 1000.0f, 1e-3f);
        EXPECT_EQ(p.z, 0.0f);
        // Read back in layout units.
        EXPECT_NEAR(UIPositioner::getX(image), c.left, 1e-3f);
        EXPECT_NEAR(UIPositioner::getY(image), c.top, 1e-3f);
        EXPECT_EQ(image.transform().parent(), &canvas.transform());
    }
}

TEST_P(UIPositionerOnScreens, SetPositionPutsTheTopLeftCornerWhereGetXAndGetYReadIt) {
    SceneObject& image = UIPositioner::Image(canvas, nullptr, 100, 50, 0, 0);
    // At 900 the image, 100 wide, ends exactly at the right edge.
    const float xs[] = {0.0f, 123.0f, 900.0f};
    for (float x : xs) {
        UIPositioner::setPosition(image, x, 300.0f);
        EXPECT_NEAR(UIPositioner::getX(image), x, 1e-3f);
        EXPECT_NEAR(UIPositioner::getY(image), 300.0f, 1e-3f);
    }
    // The loop left the corner at (900, 300), so the shift ends at (950, 400). A positive y shift
    // goes down, against the pixel axis.
    UIPositioner::shiftPosition(image, 50.0f, 100.0f);  // right and down
    EXPECT_NEAR(UIPositioner::getX(image), 950.0f, 1e-3f);
    EXPECT_NEAR(UIPositioner::getY(image), 400.0f, 1e-3f);
    // The new size is in layout units too: 200 thousandths of W and 10 thousandths of H.
    UIPositioner::setSize(image, 200.0f, 10.0f);
    expectNear(sizeOf(image), {W / 5.0f, H / 100.0f});
}

// ImageNonScaled builds a left cap, a middle and a right cap under a root object and returns the
// right cap, so the others are reached through its parent. Each cap's sprite is the given name
// plus _l or _r.
TEST_P(UIPositionerOnScreens, ThreePieceImagesUseWholeEvenPixels) {
    // The caps are 16 x 32 pixels: a ratio of 0.5.
    SceneObject& right = UIPositioner::ImageNonScaled(canvas, "panel", 400, 50, 100, 200);
    platform::Transform* root = right.transform().parent();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->childCount(), 3);
    SceneObject& left = root->child(0)->sceneObject();
    SceneObject& middle = root->child(1)->sceneObject();
    EXPECT_EQ(root->child(2), &right.transform());
    EXPECT_EQ(root->parent(), &canvas.transform());
    EXPECT_EQ(left.getComponent<platform::Image>()->sprite, UIResources::getSprite("panel_l"));
    EXPECT_EQ(middle.getComponent<platform::Image>()->sprite, UIResources::getSprite("panel"));
    EXPECT_EQ(right.getComponent<platform::Image>()->sprite, UIResources::getSprite("panel_r"));

    // Pixel values: h is the common height, x0 the left edge of the whole image, yc the centre
    // height, wL the width of one cap and wM that of the middle.
    struct Expected {
        int h, x0, yc, wL, wM;
    };
    // 1080 x 1920: h = 2 int(48) = 96, wL = 2 int(24) = 48, wT = 2 int(216) = 432.
    // 1000 x 2000: h = 100, wL = wR = 50, wT = 400, wM = 300.
    const Expected e =
        W == 1080.0f ? Expected{96, 108, 1440 + 48, 48, 432 - 96} : Expected{100, 100, 1500 + 50, 50, 300};
    // The total width, back from its parts. On the phone 336 + 2 x 48 = 432, with the piece
    // centres at 132, 324 and 516, so the pieces meet without a gap or an overlap. The box's
    // bottom edge is at 1000 - 200 - 50 = 750 thousandths, or 1440 px, and half the height of 96
    // brings yc to 1488.
    const int wT = e.wM + 2 * e.wL;
    // Tolerance 0: these sizes and centres must be whole pixels exactly.
    expectNear(sizeOf(left), {float(e.wL), float(e.h)}, 0.0f);
    expectNear(sizeOf(middle), {float(e.wM), float(e.h)}, 0.0f);
    expectNear(sizeOf(right), {float(e.wL), float(e.h)}, 0.0f);
    expectNear(glm::vec2(positionOf(left)), {float(e.x0 + e.wL / 2), float(e.yc)}, 0.0f);
    expectNear(glm::vec2(positionOf(middle)), {float(e.x0 + e.wL + e.wM / 2), float(e.yc)}, 0.0f);
    expectNear(glm::vec2(positionOf(right)), {float(e.x0 + wT - e.wL / 2), float(e.yc)}, 0.0f);
}

TEST_P(UIPositionerOnScreens, LabelsTakeTheFontHeightInScreenThousandths) {
    const glm::vec4 red{1, 0, 0, 1};
    SceneObject& label = UIPositioner::Label(canvas, "DejaVuSans", "Score", 400, 60, 300, 20, 30,
                                             platform::TextAnchor::MiddleRight, red);
    auto* text = label.getComponent<platform::Text>();
    ASSERT_NE(text, nullptr);
    // The cast drops the fraction, it does not round: 57.6 becomes 57.
    const int size = static_cast<int>(H * 30.0f / 1000.0f);  // 57 on 1920 (57.6), 60 on 2000
    EXPECT_EQ(text->fontSize, size);
    EXPECT_EQ(text->text, "Score");
    EXPECT_EQ(text->font, UIResources::getFont("DejaVuSans"));
    EXPECT_EQ(text->alignment, platform::TextAnchor::MiddleRight);
    EXPECT_EQ(text->color, red);
    EXPECT_FALSE(text->resizeTextForBestFit);
    // Without a callback the label gets no click component.
    EXPECT_EQ(label.getComponent<UIClick>(), nullptr);
    expectNear(sizeOf(label), {W * 0.4f, H * 0.06f});
    // Width is scaled by W and height by H, so the two results are not in the same unit of length.
    EXPECT_NEAR(UIPositioner::getTextWidth(label), text->preferredWidth() * 1000.0f / W, 1e-4f);
    EXPECT_NEAR(UIPositioner::getTextHeight(label), text->preferredHeight() * 1000.0f / H, 1e-4f);
    EXPECT_GT(UIPositioner::getTextWidth(label), 0.0f);

    int clicks = 0;
    // Best fit on, a font name that does not exist, and a callback with parameter 4. The label is
    // still built, with a null font.
    SceneObject& fitted = UIPositioner::Label(
        canvas, "NoSuchFont", "Play", 400, 60, 300, 200, 30, platform::TextAnchor::MiddleCenter, red, true,
        [&clicks](SceneObject&, std::int32_t p) { clicks += p; }, 4);
    auto* fit = fitted.getComponent<platform::Text>();
    EXPECT_EQ(fit->font, nullptr);  // an unknown font gives none
    EXPECT_TRUE(fit->resizeTextForBestFit);
    EXPECT_EQ(fit->resizeTextMaxSize, size);
    EXPECT_EQ(fit->resizeTextMinSize, 1);
    UIClick* click = fitted.getComponent<UIClick>();
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->parameter, 4);
    // Calls the stored delegate directly, without a pointer event. It adds the parameter, so
    // clicks goes from 0 to 4.
    click->delegateAction(fitted, click->parameter);
    EXPECT_EQ(clicks, 4);
}

// --- On the 1080 x 1920 phone screen. ---

class UIPositionerTest : public testing::LayoutFixture {
protected:
    // With the screen fixed here, W is 1080 and H is 1920 in the figures below.
    UIPositionerTest() : LayoutFixture(kPhone) {}
};

// 500 thousandths of 1080 is 540 px and 100 of 1920 is 192 px. The centre is at 250 + 250 = 500
// across, again 540 px, and 50 below the top, so at 1824 px.
TEST_F(UIPositionerTest, TheBoxOfTheFirstExample) {
    SceneObject& image = UIPositioner::Image(canvas, UIResources::getSprite("button"), 500, 100, 250, 0);
    EXPECT_EQ(sizeOf(image), glm::vec2(540.0f, 192.0f));
    EXPECT_EQ(positionOf(image), glm::vec3(540.0f, 1824.0f, 0.0f));
    EXPECT_EQ(image.getComponent<platform::Image>()->sprite, UIResources::getSprite("button"));

    // ImageOnly leaves the element without a parent, yet the position is the same: it is worked
    // out from the screen, not from a canvas.
    SceneObject& loose = UIPositioner::ImageOnly(nullptr, 500, 100, 250, 0);
    EXPECT_EQ(loose.transform().parent(), nullptr);
    EXPECT_EQ(positionOf(loose), glm::vec3(540.0f, 1824.0f, 0.0f));
}

// The two callback forms are stored apart: one taking the object and a parameter goes to
// delegateAction, one without arguments goes to noParameterDelegate and leaves delegateAction
// empty. Code that fires a click has to check which one is set.
TEST_F(UIPositionerTest, ClickableImages) {
    std::int32_t got = 0;
    int plain = 0;
    SceneObject& a = UIPositioner::Image(
        canvas, nullptr, 100, 100, 0, 0, [&got](SceneObject&, std::int32_t p) { got = p; }, 12);
    SceneObject& b = UIPositioner::Image(canvas, nullptr, 100, 100, 0, 0, [&plain] { ++plain; });
    UIClick* ca = a.getComponent<UIClick>();
    UIClick* cb = b.getComponent<UIClick>();
    ASSERT_TRUE(ca && cb);
    ca->delegateAction(a, ca->parameter);
    cb->noParameterDelegate();
    EXPECT_EQ(got, 12);
    EXPECT_EQ(plain, 1);
    EXPECT_FALSE(static_cast<bool>(cb->delegateAction));
}

// The element keeps its 100 x 100 rectangle and is scaled to the box: 540 / 100 = 5.4 and 192 /
// 100 = 1.92. The z scale stays at 3, and the same element is returned.
TEST_F(UIPositionerTest, TemplatePositionScalesInsteadOfResizing) {
    SceneObject& element = SceneObject::create("element");
    element.addComponent<platform::RectTransform>(100.0f, 100.0f);
    element.transform().setLocalScale({1.0f, 1.0f, 3.0f});
    EXPECT_EQ(&UIPositioner::TemplatePosition(element, 500, 100, 250, 0), &element);
    EXPECT_EQ(sizeOf(element), glm::vec2(100.0f, 100.0f));
    const glm::vec3 scale = element.transform().localScale();
    EXPECT_FLOAT_EQ(scale.x, 5.4f);
    EXPECT_FLOAT_EQ(scale.y, 1.92f);
    EXPECT_FLOAT_EQ(scale.z, 3.0f);
    EXPECT_EQ(positionOf(element), glm::vec3(540.0f, 1824.0f, 0.0f));
}

TEST_F(UIPositionerTest, PlacingInPixelsAndDepth) {
    SceneObject& parent = UIPositioner::Image(canvas, nullptr, 100, 100, 0, 0);
    parent.transform().setPosition({100.0f, 200.0f, 5.0f});
    SceneObject& child = SceneObject::create("child");
    child.transform().setParent(&parent.transform());
    child.transform().setPosition({300.0f, 500.0f, 7.0f});

    // Subtracts the parent's position in x and y: 300 - 100 = 200 and 500 - 200 = 300. Depth
    // becomes 0, not the difference 7 - 5.
    UIPositioner::relativeImage(child);
    EXPECT_EQ(positionOf(child), glm::vec3(200.0f, 300.0f, 0.0f));
    UIPositioner::setZ(child, -2.0f);
    EXPECT_EQ(positionOf(child), glm::vec3(200.0f, 300.0f, -2.0f));
    // Takes pixels as they are, counted from the bottom, and puts z back to 0 from the -2 just
    // set.
    UIPositioner::setPositionNonScaled(child, 10.0f, 20.0f);
    EXPECT_EQ(positionOf(child), glm::vec3(10.0f, 20.0f, 0.0f));

    auto& effect = child.addComponent<platform::ParticleEffect>();
    effect.settings.playOnAwake = false;
    // The effect must be stopped here, or isPlaying() below would not show that playPartical
    // started it.
    effect.stop(true);
    UIPositioner::playPartical(child, 3.0f);
    EXPECT_TRUE(effect.isPlaying());
    EXPECT_EQ(positionOf(child).z, 3.0f);
}

TEST_F(UIPositionerTest, WorldSpritesCoverTheCameraViewOrTheBox) {
    // cameraSizeY is 20 world units for the screen's height, cameraSizeX 20 / 1920 x 1080.
    EXPECT_FLOAT_EQ(UIPositioner::cameraSizeY(), 20.0f);
    EXPECT_FLOAT_EQ(UIPositioner::cameraSizeX(), 11.25f);
    const auto button = UIResources::getSprite("button");  // 96 x 32 pixels, 100 per unit
    // Sprite leaves the object at the origin whatever left and top say. Only the box's width and
    // height count, through the scale.
    SceneObject& world = UIPositioner::Sprite(canvas, button, 500, 100, 250, 0);
    EXPECT_EQ(world.getComponent<platform::SpriteRenderer>()->sprite, button);
    EXPECT_EQ(positionOf(world), glm::vec3(0.0f));
    const glm::vec3 scale = world.transform().localScale();
    // The sprite is 0.96 x 0.32 units. Half the view's width is 5.625 units and a tenth of its
    // height is 2, so the scales are about 5.86 and 6.25.
    EXPECT_FLOAT_EQ(scale.x, 5.625f / 0.96f);
    EXPECT_FLOAT_EQ(scale.y, 2.0f / 0.32f);

    // SpriteNew scales the same 0.96 x 0.32 units to pixels instead, by 540 / 0.96 = 562.5 and 192
    // / 0.32 = 600, and does place the object at the box centre.
    SceneObject& onCanvas = UIPositioner::SpriteNew(canvas, button, 500, 100, 250, 0);
    EXPECT_EQ(positionOf(onCanvas), glm::vec3(540.0f, 1824.0f, 0.0f));
    EXPECT_FLOAT_EQ(onCanvas.transform().localScale().x, 540.0f / 0.96f);
    EXPECT_FLOAT_EQ(onCanvas.transform().localScale().y, 192.0f / 0.32f);

    // The camera view size is fixed at first use.
    platform::Screen::setSize(1000, 2000);
    EXPECT_FLOAT_EQ(UIPositioner::cameraSizeX(), 11.25f);
    // A sprite that is missing leaves the scale alone.
    EXPECT_EQ(UIPositioner::Sprite(canvas, nullptr, 500, 100, 0, 0).transform().localScale(),
              glm::vec3(1.0f));
}

TEST(UIPositionerCameraSize, IsFixedByTheFirstOperationWhateverItIs) {
    // The name only labels a failure; call is the first operation made on the new engine.
    struct FirstUse {
        const char* name;
        std::function<void(SceneObject& canvas)> call;
    };
    // Conversions, builders and setters alike. The canvas here is a bare object, so setText finds
    // no text to change and must fix the view size all the same.
    const FirstUse uses[] = {
        {"getScaledX", [](SceneObject&) { UIPositioner::getScaledX(1.0f); }},
        {"getPixelToY", [](SceneObject&) { UIPositioner::getPixelToY(1.0f); }},
        {"Image", [](SceneObject& canvas) { UIPositioner::Image(canvas, nullptr, 10, 10, 0, 0); }},
        {"Position", [](SceneObject& canvas) { UIPositioner::Position(canvas, 10, 10, 0, 0); }},
        {"setText", [](SceneObject& canvas) { UIPositioner::setText(canvas, "x"); }},
        {"setZ", [](SceneObject& canvas) { UIPositioner::setZ(canvas, 1.0f); }},
    };
    for (const FirstUse& use : uses) {
        // A new engine for each use, with the phone size set before the call, so no earlier
        // operation in that engine can have fixed the size.
        platform::Engine engine;
        platform::Screen::setSize(1080, 1920);
        SceneObject& canvas = SceneObject::create("canvas");
        use.call(canvas);
        // If the size were worked out only when read, the width below would come out as 20 x 1000
        // / 2000 = 10.
        platform::Screen::setSize(1000, 2000);  // a later resize changes nothing
        EXPECT_FLOAT_EQ(UIPositioner::cameraSizeX(), 11.25f) << use.name;
        EXPECT_FLOAT_EQ(UIPositioner::cameraSizeY(), 20.0f) << use.name;
    }
}

TEST_F(UIPositionerTest, SpriteNewIsDrawnByTheCanvasAndCoversItsBox) {
    const auto button = UIResources::getSprite("button");  // 96 x 32 pixels
    // The same box as in the first example, centred at (540, 1824).
    SceneObject& sprite = UIPositioner::SpriteNew(canvas, button, 500, 100, 250, 0);
    auto* image = sprite.getComponent<platform::Image>();
    ASSERT_NE(image, nullptr) << "the canvas draws images";
    EXPECT_EQ(image->sprite, button);
    EXPECT_EQ(image->canvas(), canvas.getComponent<platform::Canvas>());
    EXPECT_FALSE(image->raycastTarget) << "a sprite takes no clicks";
    // Not a world renderer as well: the world pass would draw pixels as world units.
    EXPECT_EQ(sprite.getComponent<platform::Renderer>(), nullptr);
    // Its rectangle times its scale is the box: 540 x 192 pixels.
    const glm::vec2 size = sizeOf(sprite);
    const glm::vec3 scale = sprite.transform().localScale();
    EXPECT_FLOAT_EQ(size.x * scale.x, 540.0f);
    EXPECT_FLOAT_EQ(size.y * scale.y, 192.0f);
    // Corner 0 is the lower left one: the centre less half of 540 x 192, so (270, 1728). Unlike
    // sizeOf, the world corners include the scale.
    const glm::vec3 lowerLeft = sprite.getComponent<platform::RectTransform>()->worldCorners()[0];
    expectNear(glm::vec2(lowerLeft), {540.0f - 270.0f, 1824.0f - 96.0f});

    // A sprite keeps its pivot at the box centre, as in the world.
    auto cornered = std::make_shared<platform::Sprite>(*button);
    // Changed on a copy, because the loaded sprite is shared. With the pivot in its lower left
    // corner, that corner lands on the box centre and the sprite extends up and to the right of
    // it.
    cornered->pivot = {0.0f, 0.0f};
    SceneObject& fromCorner = UIPositioner::SpriteNew(canvas, cornered, 500, 100, 250, 0);
    const glm::vec3 corner = fromCorner.getComponent<platform::RectTransform>()->worldCorners()[0];
    expectNear(glm::vec2(corner), {540.0f, 1824.0f});
}

// No cap sprites are found for "star", so both caps get width 0 but still exist as children. The
// middle takes all 432 px and is centred at 108 + 216 = 324.
TEST_F(UIPositionerTest, AMissingCapLeavesItsRoomToTheMiddle) {
    SceneObject& right = UIPositioner::ImageNonScaled(canvas, "star", 400, 50, 100, 200);
    platform::Transform* root = right.transform().parent();
    SceneObject& left = root->child(0)->sceneObject();
    SceneObject& middle = root->child(1)->sceneObject();
    EXPECT_EQ(sizeOf(left).x, 0.0f);
    EXPECT_EQ(sizeOf(right).x, 0.0f);
    EXPECT_EQ(sizeOf(middle), glm::vec2(432.0f, 96.0f));
    EXPECT_EQ(positionOf(middle).x, 108.0f + 216.0f);
    EXPECT_EQ(left.getComponent<platform::Image>()->sprite, nullptr);
}

// Each size is halved, truncated and doubled, so it is even and half of it is a whole number. That
// keeps the centres on whole pixels: 10 + 22 = 32, 10 + 44 + 135 = 189 and 10 + 358 - 22 = 346.
TEST_F(UIPositionerTest, OddSizesTruncateToEvenPixels) {
    // h = 2 int(1920 x 47 / 2000 = 45.12) = 90; x0 = int(10.8) = 10;
    // yc = int(943 x 1.92 = 1810.56) + 45 = 1855; wL = wR = 2 int(22.5) = 44;
    // wT = 2 int(1080 x 333 / 2000 = 179.82) = 358; wM = 270.
    SceneObject& right = UIPositioner::ImageNonScaled(canvas, "panel", 333, 47, 10, 10);
    platform::Transform* root = right.transform().parent();
    SceneObject& left = root->child(0)->sceneObject();
    SceneObject& middle = root->child(1)->sceneObject();
    EXPECT_EQ(sizeOf(left), glm::vec2(44.0f, 90.0f));
    EXPECT_EQ(sizeOf(middle), glm::vec2(270.0f, 90.0f));
    EXPECT_EQ(glm::vec2(positionOf(left)), glm::vec2(32.0f, 1855.0f));
    EXPECT_EQ(glm::vec2(positionOf(middle)), glm::vec2(189.0f, 1855.0f));
    EXPECT_EQ(glm::vec2(positionOf(right)), glm::vec2(346.0f, 1855.0f));
}

TEST_F(UIPositionerTest, SoundsAreAddedSilent) {
    SceneObject& holder = SceneObject::create("holder");
    platform::SoundPlayer& click = UIPositioner::Sound(holder, "click", 0.5f, true);
    EXPECT_EQ(click.clip(), UIResources::getClip("click"));
    ASSERT_NE(click.clip(), nullptr);
    EXPECT_FLOAT_EQ(click.volume(), 0.5f);
    EXPECT_TRUE(click.loop());
    EXPECT_FALSE(click.playOnAwake);
    // Runs a frame, in which a player set to play on awake would have had its chance to start.
    engine.step();
    EXPECT_FALSE(click.isPlaying());
    // An unknown name still adds a player, with a null clip.
    EXPECT_EQ(UIPositioner::Sound(holder, "nothing", 1.0f, false).clip(), nullptr);
}

TEST_F(UIPositionerTest, ElementSetters) {
    SceneObject& image = UIPositioner::Image(canvas, nullptr, 200, 100, 400, 450);
    UIPositioner::setImage(image, UIResources::getSprite("star"));
    UIPositioner::setImageColor(image, {0, 1, 0, 1});
    auto* picture = image.getComponent<platform::Image>();
    EXPECT_EQ(picture->sprite, UIResources::getSprite("star"));
    EXPECT_EQ(picture->color, glm::vec4(0, 1, 0, 1));
    // Hiding disables the image component and leaves it in place.
    UIPositioner::setImageVisible(image, false);
    EXPECT_FALSE(picture->enabled());

    SceneObject& label = UIPositioner::Label(canvas, "DejaVuSans", "a", 200, 100, 0, 0, 20,
                                             platform::TextAnchor::UpperLeft, {1, 1, 1, 1});
    UIPositioner::setText(label, "b");
    UIPositioner::setAlignment(label, platform::TextAnchor::LowerRight);
    UIPositioner::setTextColor(label, {0, 0, 1, 1});
    auto* text = label.getComponent<platform::Text>();
    EXPECT_EQ(text->text, "b");
    EXPECT_EQ(text->alignment, platform::TextAnchor::LowerRight);
    EXPECT_EQ(text->color, glm::vec4(0, 0, 1, 1));
    // Setters for a part the object lacks do nothing.
    UIPositioner::setText(image, "x");
    UIPositioner::setImage(label, nullptr);
    // Nor does setText add the missing component.
    EXPECT_EQ(image.getComponent<platform::Text>(), nullptr);
}

// Both images cover the same box, whose centre is (540, 960). The one created later lies on top
// and takes the hit.
TEST_F(UIPositionerTest, UntouchableElementsLetThePointerThrough) {
    SceneObject& back = UIPositioner::Image(canvas, nullptr, 500, 500, 250, 250);
    SceneObject& front = UIPositioner::Image(canvas, nullptr, 500, 500, 250, 250);
    const glm::vec2 centre{540.0f, 960.0f};
    EXPECT_EQ(platform::EventSystem::current().raycast(centre), &front);
    // Only hit testing changes: the pointer now reaches the image behind.
    UIPositioner::setTouchable(front, false);
    EXPECT_EQ(platform::EventSystem::current().raycast(centre), &back);
    UIPositioner::setTouchable(front, true);
    EXPECT_EQ(platform::EventSystem::current().raycast(centre), &front);
    // The second setTouchable call reused the group from the first instead of adding another.
    EXPECT_EQ(front.getComponents<platform::CanvasGroup>().size(), 1u);
}

}  // namespace
}  // namespace toolkit
