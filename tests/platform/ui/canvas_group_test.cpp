/*
 * Checks how a canvas group affects what lies below it in the hierarchy: alpha is multiplied along
 * the chain of parents, while the raycast and interaction flags block when a group above turns
 * them off. A group that ignores its parents ends that chain at itself.
 */
#include "platform/ui/canvas_group.hpp"

#include <gtest/gtest.h>

#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"

using namespace platform;

namespace {

SceneObject& child(SceneObject& parent, const char* name) {
    auto& o = SceneObject::create(name);
    o.transform().setParent(&parent.transform());
    return o;
}

}  // namespace

TEST(CanvasGroup, AlphaMultipliesIntoEveryGraphicBelow) {
    Engine engine;
    auto& canvas = SceneObject::create("canvas");
    canvas.addComponent<Canvas>();
    auto& panel = child(canvas, "panel");
    auto& outer = panel.addComponent<CanvasGroup>();
    auto& icon = child(panel, "icon").addComponent<Image>();
    // An own alpha other than 1 shows that group alpha is multiplied in, not put in its place: 0.5
    // * 0.8 = 0.4.
    icon.color = {1, 1, 1, 0.8f};
    auto& row = child(panel, "row");
    auto& inner = row.addComponent<CanvasGroup>();
    auto& label = child(row, "label").addComponent<Text>("3");

    const struct {
        float outer, inner;
        bool ignoreParents, innerEnabled;
        float icon, label;
    } cases[] = {
        {1.0f, 1.0f, false, true, 0.8f, 1.0f},  {0.5f, 1.0f, false, true, 0.4f, 0.5f},
        {0.5f, 0.5f, false, true, 0.4f, 0.25f},  // nested groups multiply
        {0.5f, 0.5f, true, true, 0.4f, 0.5f},    // the inner one stops the chain
        {0.5f, 0.2f, false, false, 0.4f, 0.5f},  // a disabled group counts for nothing
        {0.0f, 1.0f, false, true, 0.0f, 0.0f},
    };
    // Each row sets all four inputs, so nothing carries over from the row before. The icon sits
    // beside the inner group and follows outer alone; the label has both above it, as in 0.5 * 0.5
    // = 0.25.
    for (const auto& c : cases) {
        outer.alpha = c.outer;
        inner.alpha = c.inner;
        inner.ignoreParentGroups = c.ignoreParents;
        inner.setEnabled(c.innerEnabled);
        EXPECT_FLOAT_EQ(icon.effectiveColor().w, c.icon);
        EXPECT_FLOAT_EQ(label.effectiveColor().w, c.label);
        EXPECT_FLOAT_EQ(label.effectiveColor().x, label.color.x);  // only alpha changes
    }
}

TEST(CanvasGroup, RaycastAndInteractionFlagsCarryDown) {
    Engine engine;
    auto& root = SceneObject::create("root");
    auto& group = root.addComponent<CanvasGroup>();
    auto& leaf = child(root, "leaf");
    EXPECT_TRUE(CanvasGroup::allowsRaycasts(leaf));
    group.blocksRaycasts = false;
    EXPECT_FALSE(CanvasGroup::allowsRaycasts(leaf));
    group.interactable = false;
    EXPECT_FALSE(CanvasGroup::allowsInteraction(leaf));
    // The leaf's own group has its flags untouched and cuts off the root's, which are still false
    // here.
    auto& own = leaf.addComponent<CanvasGroup>();
    own.ignoreParentGroups = true;
    EXPECT_TRUE(CanvasGroup::allowsRaycasts(leaf));
    EXPECT_TRUE(CanvasGroup::allowsInteraction(leaf));
}
