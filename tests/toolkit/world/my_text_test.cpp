/*
 * Checks how a MyText fits its font size to its box, how outline and underlay settings reach other
 * texts through the shared font material, and how it behaves once its scene object is destroyed.
 * The fitting test assembles a MyText by hand from a scene object and its components; the others
 * get theirs from Positioner::text.
 */
#include "toolkit/world/my_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/engine/engine.hpp"
#include "platform/render/text_mesh.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/rect_transform.hpp"
#include "toolkit/world/positioner.hpp"

namespace toolkit {
namespace {

using platform::SceneObject;

class MyTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test measures text
        // without a font.
        ASSERT_NE(platform::Font::defaultFont(), nullptr) << "fonts-dejavu-core is needed";
    }

    MyText make(const std::string& text, float boxWidth, bool wrapped) {
        return Positioner::text(nullptr, text, 0, 0, 0, boxWidth, 4, 0, 0, 0, 10,
                                platform::TextAnchor::MiddleCenter, {1, 1, 1, 1}, wrapped);
    }

    platform::Engine engine;
};

TEST_F(MyTextTest, CheckSizeShrinksOnlyTextsWiderThanTheirBox) {
    // Assembled by hand because Positioner::text already shrinks unwrapped texts, which would hide
    // what checkSize does.
    SceneObject& object = SceneObject::create("text");
    auto& mesh = object.addComponent<platform::TextMesh>("Free fall");
    mesh.fontSize = 20.0f;
    MyText text;
    text.sceneObject = &object;
    text.textMesh = &mesh;
    text.rect = &mesh.rectTransform();
    // Measured at size 20, before any shrinking, since each box width below is a fraction of it.
    const float natural = mesh.preferredWidth();

    struct Case {
        float boxWidth;
        float fontSize;
    };
    const Case cases[] = {
        {natural * 1.5f, 20.0f},  // fits
        {natural, 20.0f},         // exactly fits
        {natural / 2.0f, 10.0f},  // one step, no iteration
        {0.0f, 10.0f},            // no box width: nothing to fit to
    };
    // The order matters, as all cases share one mesh. Half the width gives 20 * 0.5 = 10, and the
    // zero-width case then expects that 10 to stay, not a return to 20.
    for (const Case& c : cases) {
        text.rect->setWidth(c.boxWidth);
        text.checkSize();
        EXPECT_NEAR(mesh.fontSize, c.fontSize, 1e-3f) << c.boxWidth;
    }
}

TEST_F(MyTextTest, OutlineAndUnderlayChangeTheSharedFontMaterial) {
    MyText first = make("One", 20.0f, false);
    const MyText second = make("Two", 20.0f, false);
    first.setOutline(0.2f, {0, 0, 1, 1});
    first.setUnderlaying(0.5f, -0.25f, {0, 0, 0, 0.5f}, 0.1f, 0.3f);
    // Set through the first text but read through the second. The reference is kept, so the checks
    // after the switch-off look at the same material.
    const platform::FontMaterial& shared = second.textMesh->fontSharedMaterial();
    EXPECT_TRUE(shared.outlineEnabled);
    EXPECT_FLOAT_EQ(shared.outlineWidth, 0.2f);
    EXPECT_EQ(shared.outlineColor, glm::vec4(0, 0, 1, 1));
    EXPECT_TRUE(shared.underlayEnabled);
    EXPECT_EQ(shared.underlayOffset, glm::vec2(0.5f, -0.25f));
    EXPECT_EQ(shared.underlayColor, glm::vec4(0, 0, 0, 0.5f));
    EXPECT_FLOAT_EQ(shared.underlayDilate, 0.1f);
    EXPECT_FLOAT_EQ(shared.underlaySoftness, 0.3f);

    first.disableOutline();
    first.disableUnderlaying();
    EXPECT_FALSE(shared.outlineEnabled);
    EXPECT_FALSE(shared.underlayEnabled);
    EXPECT_FLOAT_EQ(shared.outlineWidth, 0.2f);  // settings are kept for the next switch-on

    first.setWrapped(true);
    EXPECT_TRUE(first.textMesh->wordWrapping);
}

TEST_F(MyTextTest, AGoneTextIsLeftAlone) {
    MyText text = make("Bye", 20.0f, false);
    SceneObject::destroy(*text.sceneObject);
    // The destruction has taken effect after this step: the mesh handle reads null, and the calls
    // below must cope with that.
    engine.step();
    text.checkSize();
    text.setOutline(0.1f, {1, 1, 1, 1});
    text.setWrapped(true);
    EXPECT_EQ(text.textMesh.get(), nullptr);
}

}  // namespace
}  // namespace toolkit
