/*
 * Runs the window loop on a display and checks how a run ends and what it counts. A run stops on
 * its time limit, on a quit event or when onFrame returns false, and the tests pick one of these
 * to keep it short. The Engine is made first, because the scene and the loop both need it.
 * QuitCounter then sits in the scene and shows how many updates and quit notices reached the game,
 * to compare with the loop's own result.
 */
#include "platform/window/window_loop.hpp"

#include <gtest/gtest.h>

#include <SDL.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/app/screen.hpp"
#include "platform/assets/audio_device.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/scene/scene_object.hpp"
#include "tests/support/test_display.hpp"

using namespace platform;

namespace {

// Tests hold a reference to this component and read the counts after the run, so the engine whose
// scene it lives in must still exist at that point.
class QuitCounter : public Component {
public:
    int quits = 0;
    int updates = 0;

protected:
    void update() override { ++updates; }
    void onApplicationQuit() override { ++quits; }
};

// Sound stays off so that a run does not depend on the machine's sound card; the sound test turns
// it back on.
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
    // With the virtual clock off, engine time follows real time, which the last check of this test
    // relies on.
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
    // The callback keeps returning true, so it is the posted SDL_QUIT that ends the run. It is
    // posted in frame 2 and must be seen before a third frame counts, hence exactly 2 frames.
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

TEST(GlWindowLoop, RunCallsDoneOnceAfterTheLastFrameAndTheQuit) {
    SKIP_WITHOUT_DISPLAY();
    Engine engine;
    auto& counter = SceneObject::create("counter").addComponent<QuitCounter>();
    WindowLoopOptions options = quietOptions();
    // True for frames 1 and 2, false at 3. The frame that returns false is still counted, so done
    // sees 3 frames.
    options.onFrame = [](Engine& e) { return e.time().frameCount < 3; };
    std::shared_ptr<WindowLoop> loop = WindowLoop::open(engine, options);
    ASSERT_NE(loop, nullptr);
    int doneCalls = 0;
    long framesAtDone = 0;
    int quitsAtDone = 0;
    // The counts are copied inside the callback, so the checks below see the state at that moment
    // and would catch a quit sent after done.
    WindowLoop::run(loop, [&](WindowLoop& ended) {
        ++doneCalls;
        framesAtDone = ended.frames();
        quitsAtDone = counter.quits;
    });
    EXPECT_EQ(doneCalls, 1);
    EXPECT_EQ(framesAtDone, 3);
    EXPECT_EQ(quitsAtDone, 1);  // the quit went out before done
    EXPECT_EQ(counter.quits, 1);
}

TEST(GlWindowLoop, KeepsToTheTargetFrameRate) {
    SKIP_WITHOUT_DISPLAY();
    Engine engine;
    // Without vsync the target rate alone sets the pace; a display's refresh could otherwise hide
    // it.
    Screen::setVSyncCount(0);
    Screen::setTargetFrameRate(20);
    WindowLoopOptions options = quietOptions();
    options.seconds = 0.5;
    const WindowLoopResult result = runWindowed(engine, options);
    ASSERT_TRUE(result.opened);
    // Frame n cannot start before n / 20 s: at most 11 frames fit in 0.5 s.
    EXPECT_LE(result.frames, 11);
    // The upper bound alone would also pass for a loop that ran no frame.
    EXPECT_GT(result.frames, 0);
}

TEST(GlWindowLoop, AScreenshotDueAfterTheEndIsReportedNotTaken) {
    SKIP_WITHOUT_DISPLAY();
    Engine engine;
    ConsoleCapture console;
    const auto file = std::filesystem::temp_directory_path() / "gl_never_taken.png";
    WindowLoopOptions options = quietOptions();
    options.seconds = 0.1;
    // Due at 30 s in a run of 0.1 s, so its time cannot come.
    options.screenshots.push_back({30.0, file});
    const WindowLoopResult result = runWindowed(engine, options);
    ASSERT_TRUE(result.opened);
    EXPECT_EQ(result.screenshotsSaved, 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(console.contains(LogChannel::Warning, "Screenshot not taken: the run ended before 30"))
        << console.joined();
}

// Without sound hardware the loop's sound device says so once, as a warning,
// and the sound library's own error lines stay off the terminal.
TEST(GlWindowLoop, NoSoundCardIsOneWarningAndSilence) {
    SKIP_WITHOUT_DISPLAY();
    const char* previous = std::getenv("SDL_AUDIODRIVER");
    // Copied because the setenv below may invalidate the pointer getenv returned.
    const std::string kept = previous ? previous : "";
    setenv("SDL_AUDIODRIVER", "alsa", 1);  // the driver that spoke for every missing card
    // mkstemp writes the real name over the X's, so this must be a writable array; the name is
    // used again to read and remove the file.
    char errors[] = "/tmp/skydive-stderr-XXXXXX";
    const int file = mkstemp(errors);
    ASSERT_GE(file, 0);
    // Text already buffered goes out to the terminal first, or it would land in the file and be
    // searched with the rest.
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    // Swapping the descriptor, not a stream, also catches what a C library prints to stderr by
    // itself.
    dup2(file, STDERR_FILENO);
    ConsoleCapture console;
    bool sdlSound = false;
    {
        // The engine ends with this block, while stderr still goes to the file, so output from its
        // shutdown is caught too.
        Engine engine;
        WindowLoopOptions options = quietOptions();
        options.openAudio = true;
        options.seconds = 0.1;
        ASSERT_TRUE(runWindowed(engine, options).opened);
        sdlSound = AudioDevice::current().isSdl();
    }
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    if (kept.empty()) {
        unsetenv("SDL_AUDIODRIVER");
    } else {
        setenv("SDL_AUDIODRIVER", kept.c_str(), 1);
    }
    // Opened again by name to read from the start; the descriptor's own offset stands after
    // whatever was written.
    std::ifstream in(errors);
    const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    close(file);
    std::remove(errors);
    EXPECT_EQ(printed.find("ALSA lib"), std::string::npos) << printed;
    int warnings = 0;
    for (const auto& line : console.lines()) {
        EXPECT_NE(line.channel, LogChannel::Error) << line.text;
        if (line.text.find("AudioDevice") != std::string::npos) ++warnings;
    }
    // A machine with a working card opens SDL sound and owes no warning, so the warning is
    // required only without it.
    if (!sdlSound) {
        EXPECT_EQ(warnings, 1) << console.joined();
        EXPECT_TRUE(console.contains(LogChannel::Warning, "the game runs silently")) << console.joined();
    }
}
