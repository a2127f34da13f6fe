/*
 * Checks text components: sharing of font materials, measured text size and colour conversion.
 * Texts of one font get the same material object until one is given its own, and a new engine
 * starts with fresh ones. Sizes are compared as ratios of a first measurement, so the tests do not
 * depend on exact glyph widths.
 */
#include "platform/render/text_mesh.hpp"

#include <gtest/gtest.h>

#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/rect_transform.hpp"

using namespace platform;

namespace {

class TextMeshFixture : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // font.
    void SetUp() override { ASSERT_NE(Font::defaultFont(), nullptr) << "fonts-dejavu-core is needed"; }
    Engine engine;
};

}  // namespace

TEST_F(TextMeshFixture, TextsOfOneFontShareItsMaterial) {
    auto& a = SceneObject::create("a").addComponent<TextMesh>("Level 1");
    auto& b = SceneObject::create("b").addComponent<TextMesh>("Level 2");
    // Same address, so the edits made through a below must show through b.
    EXPECT_EQ(&a.fontSharedMaterial(), &b.fontSharedMaterial());
    a.fontSharedMaterial().outlineEnabled = true;
    a.fontSharedMaterial().outlineWidth = 0.2f;
    a.fontSharedMaterial().underlayEnabled = true;
    a.fontSharedMaterial().underlayOffset = {0.5f, -0.5f};
    EXPECT_TRUE(b.fontSharedMaterial().outlineEnabled);
    EXPECT_EQ(b.fontSharedMaterial().underlayOffset, glm::vec2(0.5f, -0.5f));

    auto own = std::make_shared<FontMaterial>();
    b.setFontSharedMaterial(own);
    own->outlineEnabled = false;
    EXPECT_TRUE(a.fontSharedMaterial().outlineEnabled);
    EXPECT_FALSE(b.fontSharedMaterial().outlineEnabled);
}

TEST_F(TextMeshFixture, FontMaterialsAreFreshPerEngine) {
    SceneObject::create("a").addComponent<TextMesh>("x").fontSharedMaterial().outlineEnabled = true;
    // Created while the fixture's engine still exists; the next object must get a material without
    // the outline set above.
    Engine other;
    EXPECT_FALSE(SceneObject::create("b").addComponent<TextMesh>("x").fontSharedMaterial().outlineEnabled);
}

TEST_F(TextMeshFixture, PreferredSizeScalesWithFontSizeAndLength) {
    auto& t = SceneObject::create("t").addComponent<TextMesh>("Skydive");
    t.fontSize = 10.0f;
    const float w10 = t.preferredWidth();
    EXPECT_GT(w10, 2.0f);  // seven letters at 1 unit per em
    EXPECT_LT(w10, 7.0f);
    t.fontSize = 20.0f;
    EXPECT_FLOAT_EQ(t.preferredWidth(), w10 * 2.0f);
    t.text = "Skydive Skydive";
    // At size 20 each word is 2 * w10 wide, so two words pass 4 * w10 by the width of the space.
    EXPECT_GT(t.preferredWidth(), w10 * 4.0f);
    // Wrapping at the box width makes more lines.
    const float oneLine = t.preferredHeight();
    // Wide enough for one word at 2 * w10 but not for both, so wrapping must give exactly two
    // lines.
    t.rectTransform().setWidth(w10 * 2.5f);
    EXPECT_FLOAT_EQ(t.preferredHeight(), oneLine);  // no wrapping asked
    t.wordWrapping = true;
    EXPECT_NEAR(t.preferredHeight(), oneLine * 2.0f, oneLine * 0.02f);
}

TEST_F(TextMeshFixture, FaceColourIsEightBitsPerChannel) {
    auto& t = SceneObject::create("t").addComponent<TextMesh>();
    t.setFaceColor({255, 128, 0, 255});
    EXPECT_NEAR(t.color.y, 128.0f / 255.0f, 1e-6f);
    // The channel is kept as a float, so reading it back must return 128 and not a neighbouring
    // value.
    EXPECT_EQ(t.faceColor(), glm::u8vec4(255, 128, 0, 255));
    EXPECT_NE(t.sceneObject().getComponent<RectTransform>(), nullptr);
}
