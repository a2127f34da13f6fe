// The game's own screens as the player sees them, drawn by the OpenGL renderer
// in a hidden window (Xvfb when there is no display) at a phone's, a desktop's
// and a square window's size: the pause screen, the stars of a landing and the
// level map. Their text must read: the contrast between a label's letters and
// what is behind them, measured from the pixels, is at least 4.5:1.
// SKYDIVE_SCREENSHOT_DIR=DIR keeps the frames as PNG files there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/autopilot.hpp"
#include "game/level_flow.hpp"
#include "game/scenes/game_scenes.hpp"
#include "game/session.hpp"
#include "game/ui/level_map.hpp"
#include "game/ui/screen_flow.hpp"
#include "platform/backend/desktop/window.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/render/gl/gl_renderer.hpp"
#include "platform/render/png_writer.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/rect_transform.hpp"
#include "tests/support/gl_window.hpp"
#include "tests/support/test_display.hpp"

namespace {

// Relative luminance of an sRGB colour, 0..1.
float luminance(glm::u8vec4 p) {
    auto linear = [](float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); };
    return 0.2126f * linear(p.x / 255.0f) + 0.7152f * linear(p.y / 255.0f) + 0.0722f * linear(p.z / 255.0f);
}

class GlMenus : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        engine = std::make_unique<platform::Engine>();
        skydive::registerGameScenes(*engine, {});
        skydive::screenFlow().waitForPlayer = true;
    }
    void TearDown() override {
        renderer.reset();
        window.reset();
        engine.reset();
    }
    void openLevel(glm::ivec2 size) {
        openWindow(size);
        platform::Prefs::setInt(skydive::kCurrentLevelKey, 1);
        engine->loadFirstScene(1);
        engine->stepFrames(40);  // the fade in is over
    }
    void openWindow(glm::ivec2 size) { testsupport::openGlWindow(size, console, window, renderer); }
    void draw(const std::string& name) {
        size = window->drawableSize();
        renderer->render(window->renderSize(), size);
        renderer->readPixels(size, pixels);  // rows from the bottom
        if (const char* dir = std::getenv("SKYDIVE_SCREENSHOT_DIR"); dir && *dir) {
            std::vector<glm::u8vec4> topDown;
            for (int y = size.y - 1; y >= 0; --y) {
                topDown.insert(topDown.end(), pixels.begin() + static_cast<std::ptrdiff_t>(y) * size.x,
                               pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * size.x);
            }
            platform::writePng(std::filesystem::path(dir) / (name + ".png"), size.x, size.y, topDown);
        }
    }
    // Contrast of the element's letters (its lightest or darkest pixel) to what is behind
    // them (its median pixel); 0 when the element is not shown.
    double contrastOf(const char* element) const {
        const platform::SceneObject* object = platform::SceneObject::find(element);
        if (!object) return 0.0;
        const auto* rect = object->getComponent<platform::RectTransform>();
        const glm::vec3 centre = object->transform().position();
        const glm::vec2 half = rect->size() * 0.5f;
        std::vector<float> lum;
        for (int y = std::max(0, static_cast<int>(centre.y - half.y));
             y < std::min(size.y, static_cast<int>(centre.y + half.y)); ++y) {
            for (int x = std::max(0, static_cast<int>(centre.x - half.x));
                 x < std::min(size.x, static_cast<int>(centre.x + half.x)); ++x) {
                lum.push_back(
                    luminance(pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(size.x) +
                                     static_cast<std::size_t>(x)]));
            }
        }
        if (lum.empty()) return 0.0;
        std::sort(lum.begin(), lum.end());
        // Letters lighter or darker than what is behind them, whichever stands out more.
        const double behind = lum[lum.size() / 2];
        const double lighter = (lum.back() + 0.05) / (behind + 0.05);
        const double darker = (behind + 0.05) / (lum.front() + 0.05);
        return std::max(lighter, darker);
    }
    // Each element's text reads at `size`.
    void expectReadable(std::initializer_list<const char*> elements, const std::string& where) {
        for (const char* element : elements) {
            EXPECT_GE(contrastOf(element), 4.5) << element << " on the " << where;
        }
    }

    platform::ConsoleCapture console;
    std::unique_ptr<platform::Engine> engine;
    std::unique_ptr<platform::Window> window;
    std::unique_ptr<platform::GlRenderer> renderer;
    glm::ivec2 size{0};
    std::vector<glm::u8vec4> pixels;
};

const glm::ivec2 kSizes[] = {{540, 960}, {1920, 1080}, {600, 600}};

TEST_F(GlMenus, ThePauseScreenReadsAtEveryWindowShape) {
    for (glm::ivec2 windowSize : kSizes) {
        const std::string tag = std::to_string(windowSize.x) + "x" + std::to_string(windowSize.y);
        SCOPED_TRACE(tag);
        TearDown();
        SetUp();
        openLevel(windowSize);
        draw("playing-" + tag);
        EXPECT_GE(contrastOf("PauseButton"), 4.5) << "the pause button's II";
        engine->sendPause(true);  // minimised
        engine->sendPause(false);
        engine->step();
        draw("pause-" + tag);
        expectReadable({"PauseTitle", "Resume", "Sound", "Restart"}, "pause screen");
    }
}

TEST_F(GlMenus, TheLandingsStarsAndTheMapReadAtEveryWindowShape) {
    for (glm::ivec2 windowSize : kSizes) {
        const std::string tag = std::to_string(windowSize.x) + "x" + std::to_string(windowSize.y);
        SCOPED_TRACE(tag);
        TearDown();
        SetUp();
        openLevel(windowSize);
        skydive::Autopilot pilot;
        for (int i = 0; i < 60 * 60 && skydive::levelRecord().completed == 0; ++i) {
            pilot.beforeFrame();
            engine->step();
        }
        ASSERT_EQ(skydive::levelRecord().completed, 1);
        engine->step();
        draw("stars-" + tag);
        expectReadable({"Stars"}, "landing");
        engine->stepFrames(static_cast<int>(skydive::LevelMap::kMapAfter * 60.0f) + 2);
        draw("map-" + tag);
        expectReadable({"MapTitle", "MapRow", "MapNext"}, "level map");
    }
}

TEST_F(GlMenus, TheTitleScreenReadsAtEveryWindowShape) {
    for (glm::ivec2 windowSize : kSizes) {
        const std::string tag = std::to_string(windowSize.x) + "x" + std::to_string(windowSize.y);
        SCOPED_TRACE(tag);
        TearDown();
        engine.reset();
        // The game as the executable runs it, offline: the client gets ready and the title comes.
        skydive::LaunchOptions options;
        options.headless = true;
        options.offline = true;
        skydive::GameSession session(options);
        skydive::screenFlow().waitForPlayer = true;
        openWindow(windowSize);
        for (int i = 0; i < 60 * 30 && !platform::SceneObject::find("TitleScreen"); ++i) session.step();
        ASSERT_NE(platform::SceneObject::find("TitleScreen"), nullptr);
        session.step();
        draw("title-" + tag);
        expectReadable({"Title", "Tagline", "Play", "Sound"}, "title screen");
        TearDown();
    }
}

}  // namespace
