/*
 * Checks the objects Positioner places in the scene: template instances, plain or clickable, and
 * world texts. The instance tests build on the input fixture, whose press and release drive a
 * click through to the callback. The text tests use a bare engine and compare font sizes with a
 * width measured on a separate probe. In both groups the given position is a world position, which
 * is why the parent is moved away from the origin before it is checked.
 */
#include "toolkit/world/positioner.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/physics/box_collider.hpp"
#include "platform/render/text_mesh.hpp"
#include "platform/ui/rect_transform.hpp"
#include "tests/toolkit/input/input_fixture.hpp"
#include "toolkit/input/clicker.hpp"

namespace toolkit {
namespace {

using platform::SceneObject;

// A template for a small crate: a collider and a local scale of (1, 2, 1).
ObjectTemplate crate() {
    return ObjectTemplate("crate", [](SceneObject& o) {
        o.transform().setLocalScale({1.0f, 2.0f, 1.0f});
        // This position must not survive: createFromTemplate overwrites it with the coordinates it
        // is given.
        o.transform().setLocalPosition({7.0f, 7.0f, 7.0f});
        o.addComponent<platform::BoxCollider>(glm::vec3(1.0f));
    });
}

class PositionerTest : public testing::InputFixture {
protected:
    // With the parent at x = 10, world and local positions differ: world (1, 2, 3) is local (-9,
    // 2, 3), so a mix-up of the two fails the test.
    PositionerTest() { parent.transform().setPosition({10.0f, 0.0f, 0.0f}); }
    SceneObject& parent = SceneObject::create("parent");
};

TEST_F(PositionerTest, InstancesAreScaledByTheFactorsOnTopOfTheTemplatesScale) {
    struct Case {
        glm::vec3 factors;
        glm::vec3 scale;
    };
    // Factors multiply the template's scale (1, 2, 1) per axis: (1, 2, 3) gives (1 * 1, 2 * 2, 3 *
    // 1) = (1, 4, 3).
    const Case cases[] = {
        {{2, 2, 2}, {2, 4, 2}}, {{1, 2, 3}, {1, 4, 3}}, {{0.5f, 0.5f, 0.5f}, {0.5f, 1, 0.5f}}};
    const ObjectTemplate recipe = crate();
    for (const Case& c : cases) {
        // Equal factors go through the overload with a single factor and the others through the
        // one with three, so this one loop covers both.
        SceneObject& instance = c.factors.x == c.factors.y && c.factors.y == c.factors.z
                                    ? Positioner::createFromTemplate(&parent, recipe, 1, 2, 3, c.factors.x)
                                    : Positioner::createFromTemplate(&parent, recipe, 1, 2, 3, c.factors.x,
                                                                     c.factors.y, c.factors.z);
        EXPECT_EQ(instance.transform().localScale(), c.scale);
        EXPECT_EQ(instance.transform().parent(), &parent.transform());
        EXPECT_EQ(instance.transform().position(), glm::vec3(1, 2, 3));  // world, not local
        EXPECT_EQ(instance.name(), "crate");
        EXPECT_NE(instance.getComponent<platform::BoxCollider>(), nullptr);
    }
    // A null parent leaves the instance at the root of the scene.
    SceneObject& loose = Positioner::createFromTemplate(nullptr, recipe, 4, 5, 6, 1.0f);
    EXPECT_EQ(loose.transform().parent(), nullptr);
    Positioner::setPosition(loose, -1, -2, -3);
    EXPECT_EQ(loose.transform().position(), glm::vec3(-1, -2, -3));
}

TEST_F(PositionerTest, AClickableInstanceCallsBackWithItselfAndTheParameter) {
    SceneObject* clicked = nullptr;
    std::int32_t got = 0;
    SceneObject& instance = Positioner::createFromTemplate(
        &parent, crate(), 0, 0, 0, 2.0f,
        [&](SceneObject& o, std::int32_t p) {
            clicked = &o;
            got = p;
        },
        9);
    // Asserted first, because the next line dereferences the component.
    ASSERT_NE(instance.getComponent<Clicker>(), nullptr);
    EXPECT_EQ(instance.getComponent<Clicker>()->parameter, 9);

    press(centre, 0);
    release(centre, 80);
    EXPECT_EQ(clicked, &instance);
    EXPECT_EQ(got, 9);

    // The empty braces stand for the callback: even without one, the instance gets a Clicker that
    // carries the parameter.
    SceneObject& other = Positioner::createFromTemplate(&parent, crate(), 0, 0, 5, 1, 1, 1, {}, 3);
    EXPECT_EQ(other.getComponent<Clicker>()->parameter, 3);
}

// --- World texts. ---

class PositionerTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(platform::Font::defaultFont(), nullptr) << "fonts-dejavu-core is needed";
    }

    // The unwrapped width of `text` at font size 10, world units.
    static float widthAt10(const std::string& text) {
        // The probe is a bare TextMesh that does not pass through Positioner, so its size stays at
        // 10 and its width is the unshrunk one.
        auto& probe = SceneObject::create("probe").addComponent<platform::TextMesh>(text);
        probe.fontSize = 10.0f;
        return probe.preferredWidth();
    }
    MyText make(const std::string& text, float boxWidth, bool wrapped) {
        // The text is placed at (1, 2, 3) in a box of height 4, turned 90 degrees about y, with a
        // starting font size of 10. The expected values in the tests below depend on these
        // numbers.
        return Positioner::text(&parent, text, 1, 2, 3, boxWidth, 4, 0, 90, 0, 10,
                                platform::TextAnchor::UpperRight, {1.0f, 0.5f, 0.0f, 1.0f}, wrapped);
    }

    platform::Engine engine;
    SceneObject& parent = SceneObject::create("parent");
};

TEST_F(PositionerTextTest, AOneLineTextShrinksInOneStepToItsBox) {
    const std::string line = "Skydive level 3";
    const float natural = widthAt10(line);
    // The box widths are fractions of this width, so a width near zero would make the cases
    // meaningless.
    ASSERT_GT(natural, 1.0f);
    struct Case {
        float boxWidth;
        bool wrapped;
        float fontSize;
    };
    // A line's width grows in proportion to its font size, so one step is enough: 10 * box /
    // natural, which is 10 / 4 = 2.5 for the second case.
    const Case cases[] = {
        {natural / 2.0f, false, 5.0f},  // twice too wide: half the size
        {natural / 4.0f, false, 2.5f},
        {natural * 2.0f, false, 10.0f},  // fits: kept
        {natural / 2.0f, true, 10.0f},   // wrapped: never changed
    };
    for (const Case& c : cases) {
        const MyText text = make(line, c.boxWidth, c.wrapped);
        EXPECT_NEAR(text.textMesh->fontSize, c.fontSize, 1e-3f) << c.boxWidth;
        EXPECT_EQ(text.textMesh->wordWrapping, c.wrapped);
        if (!c.wrapped) {
            // The small factor allows for float rounding, as a shrunk line ends up almost exactly
            // as wide as its box. Wrapped texts are left out because they keep size 10 whatever
            // the box.
            EXPECT_LE(text.textMesh->preferredWidth(), c.boxWidth * 1.0001f);
        }
    }
}

TEST_F(PositionerTextTest, TheTextIsPlacedTurnedSizedAndColoured) {
    parent.transform().setPosition({10.0f, 0.0f, 0.0f});
    const MyText text = make("Hi", 20.0f, false);
    ASSERT_NE(text.sceneObject.get(), nullptr);
    EXPECT_EQ(text.sceneObject->transform().parent(), &parent.transform());
    EXPECT_EQ(text.sceneObject->transform().position(), glm::vec3(1, 2, 3));
    const glm::vec3 euler = text.sceneObject->transform().localEulerAngles();
    EXPECT_NEAR(euler.y, 90.0f, 1e-3f);
    EXPECT_EQ(text.rect->size(), glm::vec2(20.0f, 4.0f));
    // The handles in the returned MyText must point at the components of this very object, not at
    // copies.
    EXPECT_EQ(text.rect.get(), text.sceneObject->getComponent<platform::RectTransform>());
    EXPECT_EQ(text.textMesh.get(), text.sceneObject->getComponent<platform::TextMesh>());
    EXPECT_EQ(text.textMesh->text, "Hi");
    EXPECT_EQ(text.textMesh->alignment, platform::TextAnchor::UpperRight);
    // The green part is 0.5 * 255 = 127.5 and must round up to 128; cutting off the fraction would
    // give 127.
    EXPECT_EQ(text.textMesh->faceColor(), glm::u8vec4(255, 128, 0, 255));
}

}  // namespace
}  // namespace toolkit
