// A level frame drawn by the OpenGL renderer in a window (Xvfb when there is
// no display), saved as PNG and read back: sky at the top, ground below and
// the skydiver where the camera sees it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/level_flow.hpp"
#include "game/scenes/game_scenes.hpp"
#include "game/scenes/level_scene.hpp"
#include "platform/app/screen.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/gl/gl_renderer.hpp"
#include "platform/render/png_writer.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/backend/desktop/window.hpp"
#include "tests/platform/render/png_reader.hpp"
#include "tests/support/test_display.hpp"

namespace {

glm::vec3 color(const png_test::Image& image, int x, int y) { return glm::vec3(image.at(x, y)) / 255.0f; }
// x, y, z are red, green, blue.
bool skyLike(glm::vec3 c) { return c.z > c.x + 0.15f && c.z > 0.6f; }
bool groundLike(glm::vec3 c) { return c.y > c.x + 0.12f && c.y > c.z + 0.12f; }
bool cloudLike(glm::vec3 c) { return c.x > 0.8f && c.y > 0.8f && c.z > 0.8f; }

TEST(LevelRender, ALevelFrameShowsSkyGroundAndTheSkydiver) {
    SKIP_WITHOUT_DISPLAY();
    platform::ConsoleCapture console;
    auto engine = std::make_unique<platform::Engine>();
    skydive::registerGameScenes(*engine, {});
    platform::Prefs::setInt(skydive::kCurrentLevelKey, 1);
    engine->loadFirstScene(1);
    engine->stepFrames(3 * 60);  // three seconds into the fall

    platform::WindowSettings settings;
    settings.hidden = true;
    auto window = platform::Window::open(settings);
    ASSERT_NE(window, nullptr) << "a display is there, so the window must open: " << console.joined();
    auto renderer = platform::GlRenderer::create();
    ASSERT_NE(renderer, nullptr) << console.joined();
    window->applyScreenSettings();
    engine->step();
    const glm::ivec2 size = window->drawableSize();
    renderer->render(size);
    std::vector<glm::u8vec4> bottomUp;
    renderer->readPixels(size, bottomUp);
    std::vector<glm::u8vec4> topDown;
    for (int y = size.y - 1; y >= 0; --y) {
        topDown.insert(topDown.end(), bottomUp.begin() + static_cast<std::ptrdiff_t>(y) * size.x,
                       bottomUp.begin() + static_cast<std::ptrdiff_t>(y + 1) * size.x);
    }
    const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) /
                                       ("skydive-level-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(platform::writePng(file, size.x, size.y, topDown));
    const png_test::Image image = png_test::readFile(file);
    std::filesystem::remove(file);
    ASSERT_TRUE(image.error.empty()) << image.error;
    ASSERT_EQ(image.width, size.x);
    ASSERT_EQ(image.height, size.y);

    // The sky fills the top rows, the ground most of the bottom third.
    int sky = 0;
    int top = 0;
    for (int y = 0; y < image.height / 20; ++y) {
        for (int x = 0; x < image.width; ++x, ++top) sky += skyLike(color(image, x, y));
    }
    EXPECT_GT(sky, top * 9 / 10) << "sky at the top";
    int ground = 0;
    int bottom = 0;
    for (int y = image.height * 2 / 3; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x, ++bottom) ground += groundLike(color(image, x, y));
    }
    EXPECT_GT(ground, bottom / 2) << "ground below";

    // Around the skydiver's place on screen: its suit and clothes, neither sky, ground nor cloud.
    const platform::SceneObject* skydiver = platform::SceneObject::find(skydive::kSkydiverName);
    ASSERT_NE(skydiver, nullptr);
    const glm::vec3 at = platform::Camera::main()->worldToScreenPoint(skydiver->transform().position());
    ASSERT_GT(at.z, 0.0f) << "in front of the camera";
    const int cx = static_cast<int>(at.x);
    const int cy = image.height - 1 - static_cast<int>(at.y);  // screen pixels count from the bottom
    const int reach = image.width / 10;
    int figure = 0;
    for (int y = std::max(0, cy - reach); y < std::min(image.height, cy + reach); ++y) {
        for (int x = std::max(0, cx - reach); x < std::min(image.width, cx + reach); ++x) {
            const glm::vec3 c = color(image, x, y);
            figure += !skyLike(c) && !groundLike(c) && !cloudLike(c);
        }
    }
    EXPECT_GT(figure, reach * reach / 4) << "the skydiver at (" << cx << ", " << cy << ")";
    renderer.reset();
    window.reset();
}

}  // namespace
