/*
 * Checks that a graphic finds its canvas through its parents and has a RectTransform whenever one
 * is asked for, even after the first was destroyed.
 */
#include "platform/ui/graphic.hpp"

#include <gtest/gtest.h>

#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/rect_transform.hpp"

using namespace platform;

TEST(Graphic, KeepsARectangleAndFindsItsCanvas) {
    Engine engine;
    auto& canvasObj = SceneObject::create("canvas");
    auto& canvas = canvasObj.addComponent<Canvas>();
    auto& obj = SceneObject::create("icon");
    auto& image = obj.addComponent<Image>();
    // No parent yet, so no canvas; setParent alone is enough to change the answer.
    EXPECT_EQ(image.canvas(), nullptr);
    obj.transform().setParent(&canvasObj.transform());
    EXPECT_EQ(image.canvas(), &canvas);

    RectTransform* first = obj.getComponent<RectTransform>();
    ASSERT_NE(first, nullptr);  // every graphic has one
    EXPECT_EQ(&image.rectTransform(), first);
    SceneObject::destroy(*first);
    // Lets the destruction take effect before the rectangle is asked for again.
    engine.step();
    RectTransform& second = image.rectTransform();  // the old one is gone: a new one
    EXPECT_EQ(obj.getComponent<RectTransform>(), &second);
}
