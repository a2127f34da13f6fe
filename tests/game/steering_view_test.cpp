// The follow camera's field of view chosen from the screen's aspect: the
// skydiver at every corner of its steering window stays wholly on screen, on
// tall and wide screens alike, with the camera's offsets unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <glm/glm.hpp>

#include "game/level_flow.hpp"
#include "game/player_controller.hpp"
#include "game/scenes/game_scenes.hpp"
#include "game/scenes/level_scene.hpp"
#include "game/steering_view.hpp"
#include "platform/app/screen.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/render/camera.hpp"
#include "tests/game/game_test_support.hpp"

namespace {

// Points are in camera space, with z as the depth, followed by their count, the aspect (width over
// height) and the smallest and largest angle allowed.
TEST(SteeringViewFit, WidensOnlyAsFarAsThePointsNeed) {
    // Both points rise or reach sideways 1 in 10, far inside the 0.577 that half of 60 degrees
    // covers, so the minimum stands.
    const glm::vec3 inside[] = {{0.0f, 1.0f, 10.0f}, {1.0f, 0.0f, 10.0f}};
    EXPECT_FLOAT_EQ(skydive::SteeringView::fieldOfViewShowing(inside, 2, 1.0f, 60.0f, 110.0f), 60.0f);
    const glm::vec3 high[] = {{0.0f, 10.0f, 10.0f}};  // 45 degrees up
    EXPECT_NEAR(skydive::SteeringView::fieldOfViewShowing(high, 1, 1.0f, 60.0f, 110.0f), 90.0f, 1e-3f);
    // 5 / 10 / 0.5 = 1, the tangent of 45 degrees, which doubles to 90.
    const glm::vec3 wide[] = {{5.0f, 0.0f, 10.0f}};  // half as wide as tall: twice the tangent
    EXPECT_NEAR(skydive::SteeringView::fieldOfViewShowing(wide, 1, 0.5f, 60.0f, 110.0f), 90.0f, 1e-3f);
    // No widening brings a point behind the camera into view, so it must not count.
    const glm::vec3 behind[] = {{0.0f, 50.0f, -1.0f}};
    EXPECT_FLOAT_EQ(skydive::SteeringView::fieldOfViewShowing(behind, 1, 1.0f, 60.0f, 110.0f), 60.0f);
    // Here the tangent is 0.5 / 0.01 = 50, which would ask for about 178 degrees; the maximum cuts
    // it to 110.
    EXPECT_FLOAT_EQ(skydive::SteeringView::fieldOfViewShowing(wide, 1, 0.01f, 60.0f, 110.0f), 110.0f);
}

// With bands of the screen held by the HUD, the points project inside the
// free band; the tightest one on its edge.
TEST(SteeringViewFit, KeepsThePointsOutOfTheBandsTheHudHolds) {
    struct Case {
        glm::vec3 point;
        skydive::ScreenReserve reserve;
    };
    const Case cases[] = {
        {{0.0f, 5.0f, 10.0f}, {0.25f, 0.0f}},   // above the centre: under the top band
        {{0.0f, -5.0f, 10.0f}, {0.25f, 0.1f}},  // below: above the bottom band
        {{0.0f, 2.0f, 10.0f}, {0.3f, 0.3f}},    // near the centre, wide bands
        {{0.0f, -8.0f, 10.0f}, {0.0f, 0.2f}},
    };
    for (const Case& c : cases) {
        const float fov =
            skydive::SteeringView::fieldOfViewShowing(&c.point, 1, 1.0f, 10.0f, 170.0f, c.reserve);
        const float ndc = (c.point.y / c.point.z) / std::tan(glm::radians(fov) * 0.5f);  // -1 bottom .. 1 top
        const float edge = c.point.y > 0.0f ? 1.0f - 2.0f * c.reserve.top : -(1.0f - 2.0f * c.reserve.bottom);
        EXPECT_NEAR(ndc, edge, 1e-4f) << c.point.y;
    }
    // A band on the other side costs nothing.
    const glm::vec3 high{0.0f, 5.0f, 10.0f};
    EXPECT_FLOAT_EQ(skydive::SteeringView::fieldOfViewShowing(&high, 1, 1.0f, 10.0f, 170.0f, {0.0f, 0.4f}),
                    skydive::SteeringView::fieldOfViewShowing(&high, 1, 1.0f, 10.0f, 170.0f));
}

class SteeringWindowInView : public game_test::GameTest, public ::testing::WithParamInterface<glm::ivec2> {};

TEST_P(SteeringWindowInView, TheSkydiverAtEveryLimitIsWhollyOnScreen) {
    startEngine();
    // The size is set before the level loads, so the field of view is chosen for this screen.
    platform::Screen::setSize(GetParam().x, GetParam().y);
    skydive::registerGameScenes(*engine, {});
    platform::Prefs::setInt(skydive::kCurrentLevelKey, 1);
    engine->loadFirstScene(1);
    step(3);
    auto& diver =
        *platform::SceneObject::find(skydive::kSkydiverName)->getComponent<skydive::PlayerController>();
    platform::Camera& camera = *platform::Camera::main();
    // The steering limits are distances from this centre, not coordinates, hence the subtraction
    // and addition in the loops below. The height comes from the transform instead, since the fall
    // changes it.
    const glm::vec3 c = diver.currentPos;
    const float y = diver.transform().position().y;
    const float reach = 1.0f;  // the skydiver's arms and legs around its centre
    const glm::vec2 screen(static_cast<float>(GetParam().x), static_cast<float>(GetParam().y));
    for (float x : {c.x - diver.xLimitMin, c.x + diver.xLimitMax}) {
        for (float z : {c.z - diver.zLimitMin, c.z + diver.zLimitMax}) {
            // Four corners with four points each are projected. The skydiver itself stays put, so
            // the camera does not move between checks.
            for (glm::vec3 d : {glm::vec3(-reach, 0, 0), glm::vec3(reach, 0, 0), glm::vec3(0, -reach, 0),
                                glm::vec3(0, reach, 0)}) {
                const glm::vec3 at = camera.worldToScreenPoint(glm::vec3(x, y, z) + d);
                SCOPED_TRACE("corner " + std::to_string(x) + ", " + std::to_string(z));
                // A point behind the camera could still project inside the screen's bounds, so
                // depth is checked first.
                EXPECT_GT(at.z, 0.0f);
                EXPECT_GE(at.x, 0.0f);
                EXPECT_LE(at.x, screen.x);
                EXPECT_GE(at.y, 0.0f);
                EXPECT_LE(at.y, screen.y);
            }
        }
    }
    EXPECT_GE(camera.fieldOfView, 60.0f);
}

// The first two sizes share one aspect at different resolutions. 400 x 960 is the narrowest, about
// 0.42, and 1280 x 720 the only one wider than tall.
INSTANTIATE_TEST_SUITE_P(Screens, SteeringWindowInView,
                         ::testing::Values(glm::ivec2(540, 960), glm::ivec2(1080, 1920),
                                           glm::ivec2(1080, 2400), glm::ivec2(400, 960),
                                           glm::ivec2(1280, 720)),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // size is joined with a plain x.
                             return std::to_string(info.param.x) + "x" + std::to_string(info.param.y);
                         });

}  // namespace
