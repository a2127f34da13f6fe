// The HUD and the skydiver at phone, desktop and square window sizes, drawn by
// the OpenGL renderer in a hidden window (Xvfb when there is no display):
// during a fall steered to every edge of its window the skydiver never passes
// under a HUD panel (its projected bounds every frame, and its pixels found by
// drawing the frame with and without it), and every text on the HUD reads at
// 4.5:1 or better, measured from the drawn pixels.
// SKYDIVE_SCREENSHOT_DIR=DIR keeps the frames as PNG files there.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "game/contrast.hpp"
#include "game/hud.hpp"
#include "game/level_flow.hpp"
#include "game/player_controller.hpp"
#include "game/scenes/game_scenes.hpp"
#include "game/scenes/level_design.hpp"
#include "game/scenes/level_scene.hpp"
#include "platform/backend/desktop/window.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/gl/gl_renderer.hpp"
#include "platform/render/particle_effect.hpp"
#include "platform/render/png_writer.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/canvas_group.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/text.hpp"
#include "tests/support/gl_window.hpp"
#include "tests/support/test_display.hpp"

namespace {

// Screen pixels, origin bottom-left, [x0, x1) x [y0, y1).
struct Box {
    float x0, y0, x1, y1;
    bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    bool contains(float x, float y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// The HUD's panels: whatever the HUD may draw over the world, but its fades and flash.
constexpr std::array<const char*, 7> kPanels{"CountPanel", "TitlePanel", "HintPanel",  "MessagePanel",
                                             "PickupPop",  "HitPop",     "PauseButton"};

std::vector<Box> shownPanels() {
    std::vector<Box> boxes;
    for (const char* name : kPanels) {
        const platform::SceneObject* object = platform::SceneObject::find(name);
        if (!object || !object->activeInHierarchy() || platform::CanvasGroup::effectiveAlpha(*object) <= 0.0f)
            continue;
        const auto corners = object->getComponent<platform::RectTransform>()->worldCorners();
        Box b{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
        for (const glm::vec3& c : corners) {
            b.x0 = std::min(b.x0, c.x);
            b.y0 = std::min(b.y0, c.y);
            b.x1 = std::max(b.x1, c.x);
            b.y1 = std::max(b.y1, c.y);
        }
        boxes.push_back(b);
    }
    return boxes;
}

Box elementBox(const char* name) {
    const auto corners =
        platform::SceneObject::find(name)->getComponent<platform::RectTransform>()->worldCorners();
    return {corners[0].x, corners[0].y, corners[2].x, corners[2].y};
}

// A frame read back, rows from the bottom as the screen counts them.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<glm::u8vec4> pixels;
    glm::vec3 at(int x, int y) const {
        return glm::vec3(pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                static_cast<std::size_t>(x)]) /
               255.0f;
    }
};

class GlHudClearance : public ::testing::TestWithParam<glm::ivec2> {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        engine = std::make_unique<platform::Engine>();
        skydive::registerGameScenes(*engine, {});
    }
    void TearDown() override {
        renderer.reset();
        window.reset();
        engine.reset();
    }

    void openLevel(int level, glm::ivec2 size) {
        testsupport::openGlWindow(size, console, window, renderer);
        if (HasFatalFailure()) return;
        platform::Prefs::setInt(skydive::kCurrentLevelKey, level);
        engine->loadFirstScene(level);
        engine->step();
        skydiver = platform::SceneObject::find(skydive::kSkydiverName);
        diver = skydiver->getComponent<skydive::PlayerController>();
        ASSERT_NE(diver, nullptr);
    }

    Frame draw(const std::string& name = {}) {
        const glm::ivec2 size = window->drawableSize();
        renderer->render(window->renderSize(), size);
        Frame frame{size.x, size.y, {}};
        renderer->readPixels(size, frame.pixels);
        if (const char* dir = std::getenv("SKYDIVE_SCREENSHOT_DIR"); dir && *dir && !name.empty()) {
            std::vector<glm::u8vec4> topDown;
            for (int y = size.y - 1; y >= 0; --y) {
                topDown.insert(topDown.end(), frame.pixels.begin() + static_cast<std::ptrdiff_t>(y) * size.x,
                               frame.pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * size.x);
            }
            platform::writePng(std::filesystem::path(dir) / (name + ".png"), size.x, size.y, topDown);
        }
        return frame;
    }

    // The skydiver's bounds (arms and legs spread) projected to the screen.
    Box diverBounds() const {
        const platform::Camera& camera = *platform::Camera::main();
        const glm::vec3 centre = diver->transform().position();
        Box b{1e9f, 1e9f, -1e9f, -1e9f};
        for (float dx : {-1.3f, 1.3f}) {
            for (float dy : {-1.0f, 1.0f}) {
                for (float dz : {-1.3f, 1.3f}) {
                    const glm::vec3 at = camera.worldToScreenPoint(centre + glm::vec3(dx, dy, dz));
                    b.x0 = std::min(b.x0, at.x);
                    b.y0 = std::min(b.y0, at.y);
                    b.x1 = std::max(b.x1, at.x);
                    b.y1 = std::max(b.y1, at.y);
                }
            }
        }
        return b;
    }

    // Switches the skydiver's figure (its meshes, not its wind and sparks) on or off.
    static void showFigure(platform::Transform& t, bool shown) {
        for (platform::Renderer* r : t.sceneObject().getComponents<platform::Renderer>()) {
            if (!dynamic_cast<platform::ParticleEffect*>(r)) r->setEnabled(shown);
        }
        for (platform::Transform* child : t.children()) showFigure(*child, shown);
    }

    // The skydiver's own pixels: those that change when it is not drawn.
    // Returns how many there are and how many of them lie under a panel.
    std::pair<int, int> diverPixels(const std::string& name) {
        const Frame with = draw(name);
        showFigure(skydiver->transform(), false);
        const Frame without = draw();
        showFigure(skydiver->transform(), true);
        const std::vector<Box> panels = shownPanels();
        int figure = 0;
        int covered = 0;
        for (int y = 0; y < with.height; ++y) {
            for (int x = 0; x < with.width; ++x) {
                const glm::vec3 d = glm::abs(with.at(x, y) - without.at(x, y));
                if (std::max({d.x, d.y, d.z}) < 3.0f / 255.0f) continue;
                ++figure;
                const float px = static_cast<float>(x) + 0.5f;
                const float py = static_cast<float>(y) + 0.5f;
                covered += std::any_of(panels.begin(), panels.end(),
                                       [&](const Box& p) { return p.contains(px, py); });
            }
        }
        return {figure, covered};
    }

    // The contrast of a text with its panel, from the pixels of the text's
    // rectangle: the panel is the most common colour there, the text the
    // colour of its letters' solid middles (the 99th percentile of contrast).
    static float measuredContrast(const Frame& frame, const char* text) {
        const Box b = elementBox(text);
        std::vector<glm::vec3> pixels;
        for (int y = std::max(0, static_cast<int>(b.y0) + 1);
             y < std::min(frame.height, static_cast<int>(b.y1)); ++y) {
            for (int x = std::max(0, static_cast<int>(b.x0) + 1);
                 x < std::min(frame.width, static_cast<int>(b.x1)); ++x)
                pixels.push_back(frame.at(x, y));
        }
        if (pixels.empty()) return 0.0f;
        std::vector<float> lum;
        lum.reserve(pixels.size());
        for (const glm::vec3& p : pixels) lum.push_back(skydive::relativeLuminance(p));
        std::vector<float> sorted = lum;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                         sorted.end());
        const float panel = sorted[sorted.size() / 2];  // letters cover far less than half the box
        std::vector<float> ratios;
        ratios.reserve(lum.size());
        for (float l : lum) ratios.push_back((std::max(l, panel) + 0.05f) / (std::min(l, panel) + 0.05f));
        std::sort(ratios.begin(), ratios.end());
        return ratios[ratios.size() * 99 / 100];
    }

    platform::ConsoleCapture console;
    std::unique_ptr<platform::Engine> engine;
    std::unique_ptr<platform::Window> window;
    std::unique_ptr<platform::GlRenderer> renderer;
    platform::SceneObject* skydiver = nullptr;
    skydive::PlayerController* diver = nullptr;
};

std::string sizeName(glm::ivec2 size) { return std::to_string(size.x) + "x" + std::to_string(size.y); }

TEST_P(GlHudClearance, TheSkydiverNeverPassesUnderAPanelInAFallSteeredToEveryEdge) {
    const glm::ivec2 size = GetParam();
    openLevel(1, size);       // the first level: the name, the count and the steering hint all up
    const float step = 5.0f;  // pixels a frame: steering follows the pointer's pixels
    // Forward, right, all the way back, left, forward again: each long enough to reach the limit.
    const std::array<glm::vec2, 6> drags{{{0, 1}, {1, 0}, {0, -1}, {0, -1}, {-1, 0}, {0, 1}}};
    const glm::vec2 centre(static_cast<float>(size.x) * 0.5f, static_cast<float>(size.y) * 0.5f);
    glm::vec2 pointer = centre;
    float forward = 0.0f;
    float back = 0.0f;
    float side = 0.0f;
    int frames = 0;
    int under = 0;
    for (std::size_t phase = 0; phase < drags.size(); ++phase) {
        // Each drag starts again from the middle, as a thumb does.
        pointer = centre - drags[phase] * (step * 50.0f);
        platform::Input::scripted().press(pointer);
        engine->step();
        for (int i = 0; i < 100; ++i, ++frames) {
            pointer += drags[phase] * step;
            platform::Input::scripted().move(pointer);
            engine->step();
            ASSERT_FALSE(diver->isGround) << "the fall lasts the whole drag";
            const glm::vec3 offset = diver->transform().position() - diver->currentPos;
            forward = std::max(forward, offset.z);
            back = std::max(back, -offset.z);
            side = std::max(side, std::abs(offset.x));
            const Box bounds = diverBounds();
            for (const Box& panel : shownPanels()) {
                if (bounds.overlaps(panel)) ++under;
            }
        }
        platform::Input::scripted().release(pointer);
        engine->step();
        const auto [figure, covered] =
            diverPixels("clearance-" + sizeName(size) + "-" + std::to_string(phase));
        EXPECT_GT(figure, 20) << "the skydiver is drawn, phase " << phase;
        EXPECT_EQ(covered, 0) << "skydiver pixels under a panel, phase " << phase;
    }
    EXPECT_EQ(under, 0) << "frames (of " << frames << ") with the skydiver's bounds under a panel";
    // The drags took the skydiver to the edges of its steering window.
    EXPECT_GT(forward, diver->zLimitMax * 0.8f);
    EXPECT_GT(back, diver->zLimitMin * 0.8f);
    EXPECT_GT(side, diver->xLimitMax * 0.8f);
}

// Text contrast at phone, desktop and square sizes.
class GlHudText : public GlHudClearance {};

TEST_P(GlHudText, EveryHudTextReadsOnItsPanelMeasuredFromThePixels) {
    const glm::ivec2 size = GetParam();
    openLevel(1, size);
    engine->stepFrames(60);  // past the fade in, the name still up
    {
        const Frame frame = draw("texts-" + sizeName(size));
        for (const char* text : {"Title", "Hint", "Count"})
            EXPECT_GE(measuredContrast(frame, text), 4.5f) << text;
    }
    // The count in every pad's colour, and the pop ups of a pickup and a hit.
    for (int counter : {-2, 0, 3, 5, 7}) {
        diver->counter = counter;
        engine->stepFrames(40);
        const Frame frame = draw("count-" + sizeName(size) + "-" + std::to_string(counter));
        EXPECT_GE(measuredContrast(frame, "Count"), 4.5f) << skydive::Hud::countText(counter);
    }
    diver->counter += 1;
    engine->stepFrames(4);
    EXPECT_GE(measuredContrast(draw("pickup-" + sizeName(size)), "PickupPopText"), 4.5f);
    engine->stepFrames(60);
    diver->counter -= 2;
    engine->stepFrames(4);
    EXPECT_GE(measuredContrast(draw("hit-" + sizeName(size)), "HitPopText"), 4.5f);
}

// The outcome of a landing and of a miss, each on one line inside its panel
// and readable on it.
TEST_P(GlHudText, TheOutcomeMessagesReadOnOneLineInsideTheirPanel) {
    const glm::ivec2 size = GetParam();
    struct Outcome {
        int counter;
        const char* text;
    };
    for (const Outcome& outcome :
         {Outcome{7, "Landed on the gold stage!"}, Outcome{-2, skydive::Hud::kMissedText}}) {
        SCOPED_TRACE(outcome.text);
        TearDown();
        SetUp();
        openLevel(2, size);
        for (int i = 0; i < 60 * 60 && diver->transform().position().y > skydive::kGroundZoneTop + 3.0f; ++i)
            engine->step();
        diver->counter = outcome.counter;
        for (int i = 0; i < 60 * 5 && !platform::SceneObject::find("Message"); ++i) engine->step();
        ASSERT_NE(platform::SceneObject::find("Message"), nullptr);
        engine->stepFrames(30);
        const Frame frame = draw("outcome-" + sizeName(size) + "-" + std::to_string(outcome.counter));
        EXPECT_EQ(platform::SceneObject::find("Message")->getComponent<platform::Text>()->text, outcome.text);
        EXPECT_GE(measuredContrast(frame, "Message"), 4.5f);
        // The letters: the pixels of the panel's rows far brighter than the panel.
        const Box panel = elementBox("MessagePanel");
        int left = frame.width;
        int right = -1;
        int top = -1;
        int bottom = frame.height;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                const float px = static_cast<float>(x) + 0.5f;
                const float py = static_cast<float>(y) + 0.5f;
                if (py < panel.y0 || py >= panel.y1 || skydive::relativeLuminance(frame.at(x, y)) < 0.5f)
                    continue;
                if (px < panel.x0 || px >= panel.x1) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::max(top, y);
                bottom = std::min(bottom, y);
            }
        }
        ASSERT_GT(right, left) << "the message is drawn";
        const float margin = static_cast<float>(frame.width) * 0.01f;
        EXPECT_GT(static_cast<float>(left), panel.x0 + margin) << "clear of the panel's left side";
        EXPECT_LT(static_cast<float>(right), panel.x1 - margin) << "clear of the panel's right side";
        EXPECT_LT(static_cast<float>(top - bottom), (panel.y1 - panel.y0) * 0.7f) << "one line";
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, GlHudClearance,
                         ::testing::Values(glm::ivec2(540, 960), glm::ivec2(1920, 1080), glm::ivec2(600, 600),
                                           glm::ivec2(900, 600), glm::ivec2(300, 300)),
                         [](const auto& info) { return sizeName(info.param); });
INSTANTIATE_TEST_SUITE_P(Windows, GlHudText,
                         ::testing::Values(glm::ivec2(540, 960), glm::ivec2(1920, 1080),
                                           glm::ivec2(600, 600)),
                         [](const auto& info) { return sizeName(info.param); });

}  // namespace
