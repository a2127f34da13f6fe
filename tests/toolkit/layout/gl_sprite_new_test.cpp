// SpriteNew drawn by the OpenGL renderer in a window (a private Xvfb when there is no display):
// the sprite covers its box on the canvas, in screen pixels, and nothing of it shows in the
// world where its pixel coordinates would be taken for world units.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/app/screen.hpp"
#include "platform/engine/engine.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/gl/gl_renderer.hpp"
#include "platform/render/sprite.hpp"
#include "platform/render/texture.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/backend/desktop/window.hpp"
#include "tests/support/test_display.hpp"
#include "toolkit/layout/ui_positioner.hpp"

namespace toolkit {
namespace {

using platform::SceneObject;

const glm::vec4 kSky{0.25f, 0.55f, 0.95f, 1.0f};

// A solid red picture of 8 x 4 pixels, at 100 pixels per unit.
SpritePtr redSprite() {
    auto texture = std::make_shared<platform::Texture>(
        "red", 8, 4, std::vector<glm::u8vec4>(8 * 4, glm::u8vec4(230, 20, 20, 255)));
    return platform::Sprite::fromTexture(texture, "red");
}

// Whether a pixel (counted from the top-left) is the sprite's red.
bool red(const std::vector<glm::u8vec4>& bottomUp, glm::ivec2 size, int x, int yFromTop) {
    const glm::u8vec4 p = bottomUp[static_cast<std::size_t>(size.y - 1 - yFromTop) * size.x + x];
    return p.x > 180 && p.y < 80 && p.z < 80;
}

TEST(GlSpriteNew, IsDrawnByTheCanvasOverItsBox) {
    if (const std::string& why = testsupport::Display::ensure(); !why.empty()) {
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true") FAIL() << why;
        GTEST_SKIP() << why;
    }
    auto engine = std::make_unique<platform::Engine>();
    platform::WindowSettings settings;
    settings.width = 270;
    settings.height = 480;
    settings.hidden = true;
    auto window = platform::Window::open(settings);
    ASSERT_NE(window, nullptr) << "a display is there, so the window must open";
    auto renderer = platform::GlRenderer::create();
    ASSERT_NE(renderer, nullptr);
    window->applyScreenSettings();
    const glm::ivec2 size = window->drawableSize();
    ASSERT_EQ(size, glm::ivec2(platform::Screen::width(), platform::Screen::height()));

    // A camera looking at the world origin, so the world pass runs too.
    auto& camera = SceneObject::create("Main Camera");
    camera.setTag("MainCamera");
    camera.addComponent<platform::Camera>().backgroundColor = kSky;
    camera.transform().setPosition({0, 0, -10});
    auto& canvas = SceneObject::create("Canvas");
    canvas.addComponent<platform::Canvas>();
    // Half the width, a fifth of the height, from 250 across and 400 down.
    UIPositioner::SpriteNew(canvas, redSprite(), 500, 200, 250, 400);

    engine->step();
    renderer->render(size);
    std::vector<glm::u8vec4> pixels;
    renderer->readPixels(size, pixels);
    window->swapBuffers();

    // The box in pixels from the top-left: x from W/4 to 3W/4, y from 0.4 H to 0.6 H.
    const int x0 = size.x / 4;
    const int x1 = size.x * 3 / 4;
    const int y0 = size.y * 4 / 10;
    const int y1 = size.y * 6 / 10;
    int inside = 0;
    int redInside = 0;
    int redOutside = 0;
    for (int y = 0; y < size.y; ++y) {
        for (int x = 0; x < size.x; ++x) {
            const bool isRed = red(pixels, size, x, y);
            // One pixel of margin on every edge for the filtering of the border.
            if (x > x0 && x < x1 - 1 && y > y0 && y < y1 - 1) {
                ++inside;
                redInside += isRed;
            } else if (x < x0 - 1 || x > x1 || y < y0 - 1 || y > y1) {
                redOutside += isRed;
            }
        }
    }
    EXPECT_EQ(redInside, inside) << "the box is covered";
    EXPECT_EQ(redOutside, 0) << "and nothing else";
    EXPECT_EQ(renderer->lastFrame().uiElements, 1);
}

}  // namespace
}  // namespace toolkit
