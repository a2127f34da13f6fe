// A level as the player sees it, drawn by the OpenGL renderer in a hidden
// window (Xvfb when there is no display) and read back: the HUD's text in the
// level's first seconds at two window sizes, the hanging skydiver kept in the
// frame through a missed landing until the restart message, and the landing
// message. SKYDIVE_SCREENSHOT_DIR=DIR keeps the frames as PNG files there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/hud.hpp"
#include "game/level_flow.hpp"
#include "game/player_controller.hpp"
#include "game/scenes/game_scenes.hpp"
#include "game/scenes/level_design.hpp"
#include "game/scenes/level_scene.hpp"
#include "platform/app/screen.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/gl/gl_renderer.hpp"
#include "platform/render/png_writer.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/text.hpp"
#include "platform/backend/desktop/window.hpp"
#include "tests/support/gl_window.hpp"
#include "tests/support/test_display.hpp"

namespace {

// A frame read back, rows from the top.
struct Frame {
    // Rows are stored one after another without padding, so `pixels` holds width * height entries
    // once draw has filled it.
    int width = 0;
    int height = 0;
    std::vector<glm::u8vec4> pixels;
    // Pixel (10, 2) of a frame 540 wide is entry 2 * 540 + 10 = 1090. The coordinates are not
    // range-checked, so the loops that call this clamp theirs first. Dividing by 255 gives
    // channels from 0 to 1, the scale of the colour thresholds below.
    glm::vec3 at(int x, int y) const {
        return glm::vec3(pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                static_cast<std::size_t>(x)]) /
               255.0f;
    }
};

// The components x, y and z are red, green and blue. Sky needs blue to lead red by a margin, so
// plain white, bright in blue as well, does not pass.
bool skyLike(glm::vec3 c) { return c.z > c.x + 0.15f && c.z > 0.6f; }
bool groundLike(glm::vec3 c) { return c.y > c.x + 0.12f && c.y > c.z + 0.12f; }
bool cloudLike(glm::vec3 c) { return c.x > 0.8f && c.y > 0.8f && c.z > 0.8f; }
// Stricter than cloudLike, yet whatever passes here passes there too. Colour alone cannot tell
// letters from clouds, so letters are counted inside an element's rectangle only.
bool textLike(glm::vec3 c) { return c.x > 0.85f && c.y > 0.85f && c.z > 0.85f; }

// SetUp makes only the engine. openLevel adds the window, the renderer and the skydiver, and has
// to run before draw or any of the helpers that step the level.
class GlLevelView : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        engine = std::make_unique<platform::Engine>();
        skydive::registerGameScenes(*engine, {});
    }
    // The renderer goes before the window, because its GL objects belong to the window's context.
    // Resetting an empty pointer does nothing, so this also works before openLevel has run, and
    // the first test below calls it by hand.
    void TearDown() override {
        renderer.reset();
        window.reset();
        engine.reset();
    }

    void openLevel(int level, glm::ivec2 windowSize = {540, 960}) {
        testsupport::openGlWindow(windowSize, console, window, renderer);
        // A fatal assertion inside a helper returns from that helper only. Without this check the
        // level would be set up with no window or renderer behind it.
        if (HasFatalFailure()) return;
        // The stored current level and the loaded scene index are the same number, and the store
        // comes first so that the scene starts with both in agreement.
        platform::Prefs::setInt(skydive::kCurrentLevelKey, level);
        engine->loadFirstScene(level);
        engine->step();
        diver =
            platform::SceneObject::find(skydive::kSkydiverName)->getComponent<skydive::PlayerController>();
        ASSERT_NE(diver, nullptr);
    }

    // Draws the level as it stands without stepping the engine, so taking a picture does not move
    // the level on. With screenshots enabled the name becomes the file name, which is why callers
    // put a size or shot number in it.
    Frame draw(const std::string& name) {
        const glm::ivec2 size = window->drawableSize();
        renderer->render(window->renderSize(), size);
        std::vector<glm::u8vec4> bottomUp;
        renderer->readPixels(size, bottomUp);
        Frame frame{size.x, size.y, {}};
        // The pixels arrive with the bottom row first. Copying from the last row down to row 0
        // turns them over: at height 960, row 959 of the read becomes row 0 of the frame.
        for (int y = size.y - 1; y >= 0; --y) {
            frame.pixels.insert(frame.pixels.end(),
                                bottomUp.begin() + static_cast<std::ptrdiff_t>(y) * size.x,
                                bottomUp.begin() + static_cast<std::ptrdiff_t>(y + 1) * size.x);
        }
        // An unset variable and an empty one both mean that no file is written.
        if (const char* dir = std::getenv("SKYDIVE_SCREENSHOT_DIR"); dir && *dir) {
            platform::writePng(std::filesystem::path(dir) / (name + ".png"), size.x, size.y, frame.pixels);
        }
        return frame;
    }

    // Pixels of the element's rectangle (screen pixels from the bottom-left) that pass `test`.
    static int countIn(const Frame& frame, const char* element, bool (*test)(glm::vec3)) {
        const platform::SceneObject* object = platform::SceneObject::find(element);
        // A hidden element counts as no pixels rather than as an error, so a test can poll for a
        // message that has not come up yet.
        if (!object || !object->activeInHierarchy()) return 0;
        const auto* rect = object->getComponent<platform::RectTransform>();
        const glm::vec3 centre = object->transform().position();
        // The transform's position is taken as the middle of the rectangle, with half the size
        // reaching out to each side.
        const glm::vec2 half = rect->size() * 0.5f;
        int found = 0;
        // Clamping to the frame keeps every lookup in range even when the element hangs over the
        // edge of the window.
        for (int y = std::max(0, static_cast<int>(centre.y - half.y));
             y < std::min(frame.height, static_cast<int>(centre.y + half.y)); ++y) {
            for (int x = std::max(0, static_cast<int>(centre.x - half.x));
                 x < std::min(frame.width, static_cast<int>(centre.x + half.x)); ++x) {
                // Here y counts up from the bottom while frame rows count down from the top: at
                // height 960, y = 0 is row 959.
                found += test(frame.at(x, frame.height - 1 - y));
            }
        }
        return found;
    }

    // Pixels of the skydiver's figure around its place on screen; -1 when off screen.
    int diverPixels(const Frame& frame) const {
        const glm::vec3 at = platform::Camera::main()->worldToScreenPoint(diver->transform().position());
        // A depth of 0 or less is behind the camera, where x and y say nothing about the picture.
        // The -1 returned fails every lower limit the tests set on the count.
        if (at.z <= 0.0f || at.x < 0.0f || at.y < 0.0f || at.x >= static_cast<float>(frame.width) ||
            at.y >= static_cast<float>(frame.height)) {
            return -1;
        }
        const int cx = static_cast<int>(at.x);
        const int cy = frame.height - 1 - static_cast<int>(at.y);
        // At width 540 the reach is 45, so at most 90 x 90 = 8100 pixels are looked at.
        const int reach = frame.width / 12;
        int figure = 0;
        for (int y = std::max(0, cy - reach); y < std::min(frame.height, cy + reach); ++y) {
            for (int x = std::max(0, cx - reach); x < std::min(frame.width, cx + reach); ++x) {
                const glm::vec3 c = frame.at(x, y);
                // The figure is whatever is left after sky, ground and cloud colours, so
                // near-white parts of the skydiver are not counted.
                figure += !skyLike(c) && !groundLike(c) && !cloudLike(c);
            }
        }
        return figure;
    }

    // Falls to just above the zone where the fall ends, past the level's pickups.
    void nearTheGround() {
        // The limit of 3600 frames, a minute at 60 a second, keeps a fall that never gets there
        // from hanging the test.
        for (int i = 0; i < 60 * 60 && diver->transform().position().y > skydive::kGroundZoneTop + 3.0f; ++i)
            engine->step();
    }

    // Checks before each step, so nothing is stepped when the condition already holds. It does not
    // report running out of frames; callers assert the condition afterwards. The plain function
    // pointer accepts only lambdas without captures.
    void stepUntil(bool (*done)(const skydive::PlayerController&), int maxFrames) {
        for (int i = 0; i < maxFrames && !done(*diver); ++i) engine->step();
    }

    platform::ConsoleCapture console;
    // Members are destroyed in reverse order, which gives the same sequence as TearDown: renderer,
    // window, engine. The console capture above outlives all three.
    std::unique_ptr<platform::Engine> engine;
    std::unique_ptr<platform::Window> window;
    std::unique_ptr<platform::GlRenderer> renderer;
    // Belongs to the loaded scene, not to the fixture, so openLevel looks it up again each time.
    skydive::PlayerController* diver = nullptr;
};

TEST_F(GlLevelView, TheHudTextShowsInTheLevelsFirstSecondsAtEveryWindowSize) {
    std::vector<float> titleHeights;
    // Both sizes are 9:16, the second at half scale and so with a quarter of the pixels. The pixel
    // minimums below are the same for both, so the small window has to meet them too.
    for (glm::ivec2 size : {glm::ivec2(540, 960), glm::ivec2(270, 480)}) {
        SCOPED_TRACE(std::to_string(size.x) + " x " + std::to_string(size.y));
        // Each size needs a fresh engine and window. The first round throws away the engine the
        // framework has just set up.
        TearDown();
        SetUp();
        openLevel(1, size);
        engine->stepFrames(90);  // a second and a half in: the fade is over, the name still up
        const Frame frame = draw("level-start-" + std::to_string(size.x));
        EXPECT_GT(countIn(frame, "Title", textLike), 150) << "the level's name";
        // The count is not white, so textLike would miss it; this asks for strong red and fair
        // green and leaves blue open.
        EXPECT_GT(countIn(frame, "Count", [](glm::vec3 c) { return c.x > 0.7f && c.y > 0.5f; }), 80)
            << "the item count in its pad's colour";
        EXPECT_GT(countIn(frame, "Hint", textLike), 80) << "the steering hint on the first level";
        // Sized in screen units: the name's letters take the same share of the height.
        const platform::SceneObject* title = platform::SceneObject::find("Title");
        // Turned into a row counted from the top, to match the frame.
        const float centre = static_cast<float>(frame.height) - title->transform().position().y;
        const glm::vec2 half = title->getComponent<platform::RectTransform>()->size() * 0.5f;
        const float middle = title->transform().position().x;
        // Starting values that any letter pixel replaces. If none is found, bottom stays below top
        // and the assertion after the loops fails.
        int top = frame.height;
        int bottom = -1;
        // Inside the name's own rectangle: clouds beside or between the panels are no letters.
        for (int y = std::max(0, static_cast<int>(std::ceil(centre - half.y)));
             y < std::min(frame.height, static_cast<int>(centre + half.y)); ++y) {
            // Rounding the left edge up leaves out a column that lies only partly in the
            // rectangle: an edge at 10.4 starts at column 11.
            for (int x = std::max(0, static_cast<int>(std::ceil(middle - half.x)));
                 x < std::min(frame.width, static_cast<int>(middle + half.x)); ++x) {
                if (textLike(frame.at(x, y))) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        ASSERT_GT(bottom, top);
        // Letters spanning 40 rows of 960 and 20 rows of 480 both give about 0.042.
        titleHeights.push_back(static_cast<float>(bottom - top) / static_cast<float>(frame.height));
    }
    EXPECT_NEAR(titleHeights[0], titleHeights[1], 0.01f);
}

TEST_F(GlLevelView, AMissedLandingKeepsTheSkydiverInTheFrameUntilTheRestartMessage) {
    openLevel(2);
    nearTheGround();
    // Set only after the pickups are behind, so that none of them changes it before the landing is
    // decided.
    diver->counter = -2;  // two drones: no landing point
    stepUntil([](const skydive::PlayerController& d) { return d.isGround; }, 60 * 10);
    ASSERT_TRUE(diver->isGround);
    // Compared with later instead of expecting 1, so the record need not start at zero.
    const int replaysBefore = skydive::levelRecord().replayed;
    bool messageSeen = false;
    int shot = 0;
    // Every half second from the end of the fall until the level is played again.
    while (skydive::levelRecord().replayed == replaysBefore && shot < 20) {
        const Frame frame = draw("missed-" + std::to_string(shot));
        // At width 540 this asks for more than 486 pixels; it also fails on the -1 for a skydiver
        // off screen.
        EXPECT_GT(diverPixels(frame), frame.width * frame.width / 600) << "the skydiver at shot " << shot;
        if (countIn(frame, "Message", textLike) > 200) messageSeen = true;
        engine->stepFrames(30);
        ++shot;
    }
    // At least four shots means that the restart had not come 90 frames after the fall ended.
    EXPECT_GT(shot, 3) << "the skydiver hangs there for seconds";
    EXPECT_TRUE(messageSeen) << "the restart message before the restart";
    EXPECT_EQ(platform::SceneObject::find("Message")->getComponent<platform::Text>()->text,
              skydive::Hud::kMissedText);
}

TEST_F(GlLevelView, ALandingShowsThePadReached) {
    openLevel(1);
    nearTheGround();
    // Fixes the outcome whatever was collected on the way down; with 3 the message below has to
    // name the green pad.
    diver->counter = 3;
    stepUntil([](const skydive::PlayerController& d) { return d.isGround; }, 60 * 10);
    const int completedBefore = skydive::levelRecord().completed;
    // The landing is recorded some time after the fall ends, so this waits for the record and not
    // for isGround.
    for (int i = 0; i < 60 * 10 && skydive::levelRecord().completed == completedBefore; ++i) engine->step();
    ASSERT_EQ(skydive::levelRecord().completed, completedBefore + 1) << "landed";
    // A second is enough for the message to be up, and well short of the 4 seconds after which the
    // next level loads.
    engine->stepFrames(60);
    const Frame frame = draw("landed");
    EXPECT_GT(countIn(frame, "Message", textLike), 200);
    EXPECT_EQ(platform::SceneObject::find("Message")->getComponent<platform::Text>()->text,
              "Landed on the green pad!");
    // Above 0 also rules out the -1 for off screen.
    EXPECT_GT(diverPixels(frame), 0) << "the dancing skydiver";
}

}  // namespace
