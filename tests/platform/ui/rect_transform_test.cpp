/*
 * Checks how pivot, position and scale together place a rectangle in the world, and that
 * contains() follows them.
 */
#include "platform/ui/rect_transform.hpp"

#include <gtest/gtest.h>

#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"

using namespace platform;

TEST(RectTransform, PivotPlacesTheRectangle) {
    Engine engine;
    auto& obj = SceneObject::create("panel");
    auto& rect = obj.addComponent<RectTransform>(200.0f, 100.0f);
    rect.setPosition({500, 400});
    // The centred pivot puts the lower-left corner at -0.5 * 200 and -0.5 * 100.
    EXPECT_EQ(rect.rect(), glm::vec4(-100, -50, 200, 100));
    EXPECT_TRUE(rect.contains({401, 351}));
    EXPECT_FALSE(rect.contains({399, 400}));
    rect.pivot = {0, 0};  // the position is now the lower-left corner
    EXPECT_EQ(rect.worldCorners()[0], glm::vec3(500, 400, 0));
    EXPECT_EQ(rect.worldCorners()[2], glm::vec3(700, 500, 0));
    obj.transform().setLocalScale({2, 2, 1});
    // Scaled from its corner, it now reaches (900, 600).
    EXPECT_TRUE(rect.contains({850, 550}));
    EXPECT_FALSE(rect.contains({499, 450}));
}
