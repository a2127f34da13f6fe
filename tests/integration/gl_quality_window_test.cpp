// The game's window on a landscape monitor (1920 x 1080, a private Xvfb) when
// the tracker sends a quality setting of 8: the tuning asks for 8/9 of the
// display's size, and the window answers by rendering 8/9 of its own size,
// staying the portrait window it opened as and no larger. The frame read back
// fills the whole window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/scenes/game_scenes.hpp"
#include "gm/nvx_gm.hpp"
#include "gm/nvx_gm_controller.hpp"
#include "gm/services/nvx_gm_live_tune.hpp"
#include "gm/start_hooks.hpp"
#include "platform/app/screen.hpp"
#include "platform/render/gl/gl_renderer.hpp"
#include "platform/backend/desktop/window.hpp"
#include "tests/support/client_test.hpp"
#include "tests/support/test_display.hpp"

namespace {

using NuvixGM::NvxGm;

class GlQualityWindow : public testsupport::ClientTest {};

TEST_F(GlQualityWindow, AQualitySettingOfEightOnALandscapeMonitorKeepsThePortraitWindow) {
    testsupport::ScreenOfSize monitor(1920, 1080);
    if (!monitor.problem().empty()) GTEST_SKIP() << monitor.problem();
    tracker::GameConfig game = testsupport::testGame();
    game.qualitySetting = 8;
    frameDelta = 1.0f / 60.0f;
    startTrackerAndEngine(std::move(game));
    NvxGm::SetNvxGmTrackerUrl(peer->baseUrl());
    skydive::registerGameScenes(*engine, NuvixGM::NvxGmControllerSettings{
                                             testsupport::kGameId, std::string(testsupport::kSecretKey), {}});
    NuvixGM::AddStartHooks(*engine);
    engine->loadFirstScene(0);

    platform::WindowSettings settings;
    settings.hidden = true;
    auto window = platform::Window::open(settings);
    ASSERT_NE(window, nullptr) << console.joined();
    auto renderer = platform::GlRenderer::create();
    ASSERT_NE(renderer, nullptr) << console.joined();
    ASSERT_EQ(platform::Screen::currentResolution().width, 1920) << "the monitor is landscape";
    const glm::ivec2 start = window->size();
    ASSERT_LT(start.x, start.y);

    // The window loop's order: apply what the last frame asked, then step.
    const auto applied = [] { return NvxGm::LiveTune() && NvxGm::LiveTune()->IsConfigApplied(); };
    for (int frame = 0; frame < 3000 && !applied(); ++frame) {
        window->pumpEvents(*engine);
        window->applyScreenSettings();
        engine->step();
    }
    ASSERT_TRUE(applied()) << console.joined();
    window->pumpEvents(*engine);
    window->applyScreenSettings();
    ASSERT_FALSE(linesWith("QualitySetting: 8").empty()) << "the tracker's setting was applied";

    EXPECT_EQ(window->size(), start) << "never resized";
    EXPECT_EQ(window->drawableSize(), start);
    EXPECT_NEAR(window->renderScale(), 16.0f / 18.0f, 1e-3f);
    EXPECT_EQ(platform::Screen::width(), window->renderSize().x);
    EXPECT_EQ(platform::Screen::height(), window->renderSize().y);
    EXPECT_LT(platform::Screen::width(), platform::Screen::height()) << "portrait";
    EXPECT_LE(platform::Screen::width(), start.x);
    EXPECT_LE(platform::Screen::height(), start.y);

    // The smaller frame is scaled onto the whole window: the boot screen's sky to every corner.
    engine->step();
    renderer->render(window->renderSize(), window->drawableSize());
    std::vector<glm::u8vec4> pixels;
    renderer->readPixels(window->drawableSize(), pixels);
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(start.x) * static_cast<std::size_t>(start.y));
    const auto skyLike = [](glm::u8vec4 p) { return p.z > 200 && p.z > p.x + 40; };
    for (const std::size_t at : {std::size_t{0}, static_cast<std::size_t>(start.x - 1), pixels.size() - 1,
                                 pixels.size() - static_cast<std::size_t>(start.x)}) {
        EXPECT_TRUE(skyLike(pixels[at])) << "corner pixel " << at;
    }
    renderer.reset();
    window.reset();
}

}  // namespace
