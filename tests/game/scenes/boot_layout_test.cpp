// The boot screen is built before the window opens, at the phone's size; it
// lays itself out again for the window it is drawn in.
#include <gtest/gtest.h>

#include "game/level_flow.hpp"
#include "game/scenes/game_scenes.hpp"
#include "platform/app/application.hpp"
#include "platform/app/screen.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/text.hpp"
#include "tests/game/game_test_support.hpp"

namespace {

class BootLayout : public game_test::GameTest {};

TEST_F(BootLayout, TheTitleIsSizedForTheWindowItIsDrawnIn) {
    startEngine();
    platform::Application::setInternetReachability(platform::NetworkReachability::NotReachable);
    skydive::registerGameScenes(*engine, {});
    engine->loadFirstScene(skydive::kBootSceneIndex);
    step();
    const platform::SceneObject* title = platform::SceneObject::find("Title");
    ASSERT_NE(title, nullptr);
    const int phoneSize = title->getComponent<platform::Text>()->fontSize;

    platform::Screen::setSize(540, 960);  // the window, opened after the scene was built
    step();
    const auto* text = title->getComponent<platform::Text>();
    EXPECT_NEAR(text->fontSize, phoneSize / 2, 1) << "half the rows, half the size";
    const glm::vec4 r = title->getComponent<platform::RectTransform>()->rect();
    const glm::vec3 at = title->transform().position();
    EXPECT_GE(at.x + r.x, 0.0f);
    EXPECT_LE(at.x + r.x + r.z, 540.0f);
    EXPECT_GT(at.y, 480.0f) << "in the upper half";
    EXPECT_LT(at.y, 960.0f);
}

}  // namespace
