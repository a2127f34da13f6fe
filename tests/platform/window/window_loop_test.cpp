#include "platform/window/window_loop.hpp"

#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>

#include "platform/app/screen.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"
#include "test_display.hpp"

using namespace platform;

namespace {

class QuitCounter : public Component {
public:
    int quits = 0;
    int updates = 0;

protected:
    void update() override { ++updates; }
    void onApplicationQuit() override { ++quits; }
};

WindowLoopOptions quietOptions() {
    WindowLoopOptions o;
    o.window.width = 160;
    o.window.height = 284;
    o.openAudio = false;
    return o;
}

}  // namespace

TEST(GlWindowLoop, RunsTheRealClockForTheGivenSecondsThenQuitsOnce) {
    SKIP_WITHOUT_DISPLAY();
    EngineConfig config;
    config.virtualClock = false;
    Engine engine(std::move(config));
    auto& counter = SceneObject::create("counter").addComponent<QuitCounter>();
    WindowLoopOptions options = quietOptions();
    options.seconds = 0.3;
    const WindowLoopResult result = runWindowed(engine, options);
    ASSERT_TRUE(result.opened);
    EXPECT_GE(result.seconds, 0.3);
    EXPECT_GT(result.frames, 0);
    EXPECT_EQ(counter.updates, result.frames);  // one engine step per frame
    EXPECT_FALSE(result.closedByUser);
    EXPECT_EQ(counter.quits, 1);
    EXPECT_GT(engine.time().unscaledTime, 0.0);  // the real clock moved the game
}

TEST(GlWindowLoop, ClosingTheWindowEndsTheRunWithOneQuit) {
    SKIP_WITHOUT_DISPLAY();
    Engine engine;
    auto& counter = SceneObject::create("counter").addComponent<QuitCounter>();
    WindowLoopOptions options = quietOptions();
    options.onFrame = [](Engine& e) {
        if (e.time().frameCount == 2) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
        return true;
    };
    const WindowLoopResult result = runWindowed(engine, options);
    ASSERT_TRUE(result.opened);
    EXPECT_TRUE(result.closedByUser);
    EXPECT_EQ(result.frames, 2);
    EXPECT_EQ(counter.quits, 1);
}

TEST(GlWindowLoop, KeepsToTheTargetFrameRate) {
    SKIP_WITHOUT_DISPLAY();
    Engine engine;
    Screen::setVSyncCount(0);
    Screen::setTargetFrameRate(20);
    WindowLoopOptions options = quietOptions();
    options.seconds = 0.5;
    const WindowLoopResult result = runWindowed(engine, options);
    ASSERT_TRUE(result.opened);
    // Frame n cannot start before n / 20 s: at most 11 frames fit in 0.5 s.
    EXPECT_LE(result.frames, 11);
    EXPECT_GT(result.frames, 0);
}

TEST(GlWindowLoop, AScreenshotDueAfterTheEndIsReportedNotTaken) {
    SKIP_WITHOUT_DISPLAY();
    Engine engine;
    ConsoleCapture console;
    const auto file = std::filesystem::temp_directory_path() / "gl_never_taken.png";
    WindowLoopOptions options = quietOptions();
    options.seconds = 0.1;
    options.screenshots.push_back({30.0, file});
    const WindowLoopResult result = runWindowed(engine, options);
    ASSERT_TRUE(result.opened);
    EXPECT_EQ(result.screenshotsSaved, 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(console.contains(LogChannel::Warning, "Screenshot not taken: the run ended before 30"))
        << console.joined();
}
