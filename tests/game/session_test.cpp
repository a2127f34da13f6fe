// One run as the skydive executable drives it: the events file reaching the
// engine, the autopilot, and the stop conditions.
#include <gtest/gtest.h>

#include <vector>

#include "game/level_flow.hpp"
#include "game/session.hpp"
#include "gm/nvx_gm_controller_base.hpp"
#include "platform/app/application.hpp"
#include "platform/app/screen.hpp"
#include "platform/input/input.hpp"
#include "platform/prefs/prefs.hpp"

namespace {

using skydive::EventKind;
using skydive::TimedEvent;

// The common starting point of these tests, with no window and no network; each test changes only
// what it is about.
skydive::LaunchOptions headless() {
    skydive::LaunchOptions options;
    options.headless = true;
    options.offline = true;
    return options;
}

class SessionTest : public ::testing::Test {
protected:
    platform::ConsoleCapture console;
};

TEST_F(SessionTest, SecondsStopTheRunAtTheirFrame) {
    skydive::LaunchOptions options = headless();
    options.seconds = 0.5;
    skydive::GameSession session(options);
    // step() returns false once a stop condition is met. Half a second at 60 frames a second gives
    // the 30 frames expected below.
    while (session.step()) {}
    EXPECT_EQ(session.frames(), 30);
    EXPECT_EQ(session.stopReason(), "after 0.5 seconds");
    EXPECT_FALSE(session.step()) << "nothing more is stepped";
}

TEST_F(SessionTest, ADragOverTheSameShareOfTheScreenSteersTheSameAtEverySize) {
    float axis[2] = {0.0f, 0.0f};
    const int heights[2] = {1920, 960};
    for (int i = 0; i < 2; ++i) {
        skydive::GameSession session(headless());
        // Multiplying before dividing keeps the whole numbers exact: 1920 gives a width of 1080,
        // and 960 gives 540.
        platform::Screen::setSize(heights[i] * 9 / 16, heights[i]);
        // The drags are 192 and 96 pixels long. Equal axis values therefore show that the drag is
        // measured against the screen and not in raw pixels.
        const float tenth = static_cast<float>(heights[i]) / 10.0f;
        // The press gets a frame of its own, so that the next frame's axis holds the move alone.
        platform::Input::scripted().press({100.0f, 100.0f});
        session.step();
        platform::Input::scripted().move({100.0f, 100.0f + tenth});
        session.step();
        axis[i] = platform::Input::getAxis("Mouse Y");
    }
    // Without this, two axes stuck at 0 would pass the comparison below.
    EXPECT_GT(axis[0], 0.0f);
    EXPECT_FLOAT_EQ(axis[0], axis[1]);
}

TEST_F(SessionTest, TheEventsFileReachesTheEngine) {
    skydive::LaunchOptions options = headless();
    // This run starts online, because the events themselves switch the network off and on again.
    options.offline = false;
    // Each entry is a time in seconds, a kind and a position. Positions count from the top of the
    // 1080 x 1920 screen: the press at y 1920 is read back as 0 from the bottom, and the move to
    // 1820 as 100.
    options.events = {
        {0.5, EventKind::Offline, 0, 0},    {0.6, EventKind::Online, 0, 0},
        {1.0, EventKind::Pause, 0, 0},      {1.1, EventKind::Resume, 0, 0},
        {1.2, EventKind::FocusLost, 0, 0},  {1.3, EventKind::Focus, 0, 0},
        {1.5, EventKind::Press, 100, 1920}, {1.6, EventKind::Move, 160, 1820},
        {1.7, EventKind::Release, 0, 0},    {2.0, EventKind::Quit, 0, 0},
    };
    skydive::GameSession session(options);
    std::vector<bool> pauses;
    std::vector<bool> focus;
    // Listening starts before the first step, so the lists hold every change the events cause, in
    // order.
    NuvixGM::NvxGmControllerBase::PauseStateChanged().add([&](bool paused) { pauses.push_back(paused); });
    NuvixGM::NvxGmControllerBase::FocusStateChanged().add([&](bool has) { focus.push_back(has); });
    // Steps until the clock reaches the given time or the run ends. The small tolerance matters
    // because adding up sixtieths can land a hair under the target, which would cost an extra
    // frame.
    auto stepTo = [&](double seconds) {
        while (session.engine().clock().monotonicSeconds() < seconds - 1e-6 && session.step()) {}
    };
    // The times asked for lie between two events, so each check sees the effect of the earlier one
    // only.
    stepTo(0.55);
    EXPECT_EQ(platform::Application::internetReachability(), platform::NetworkReachability::NotReachable);
    stepTo(0.65);
    EXPECT_NE(platform::Application::internetReachability(), platform::NetworkReachability::NotReachable);
    stepTo(1.4);
    // Exactly one pair in each list also shows that losing the focus is not reported as a pause,
    // nor a pause as a lost focus.
    EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
    EXPECT_EQ(focus, (std::vector<bool>{false, true}));
    stepTo(1.52);
    EXPECT_TRUE(platform::Input::getMouseButton(0));
    EXPECT_EQ(platform::Input::mousePosition(), glm::vec2(100.0f, 0.0f))
        << "1080 x 1920, from the bottom-left";
    // The frame the move lands in reads it on the pointer axes (0.1 per pixel).
    while (platform::Input::mousePosition() == glm::vec2(100.0f, 0.0f) && session.step()) {}
    // The loop above also ends when the run does, so this confirms that the move arrived on time.
    EXPECT_LT(session.engine().clock().monotonicSeconds(), 1.65);
    EXPECT_EQ(platform::Input::mousePosition(), glm::vec2(160.0f, 100.0f));
    // The pointer went 60 pixels right and 100 up, and at 0.1 per pixel that reads 6 and 10.
    EXPECT_FLOAT_EQ(platform::Input::getAxis("Mouse X"), 6.0f);
    EXPECT_FLOAT_EQ(platform::Input::getAxis("Mouse Y"), 10.0f);
    stepTo(1.72);
    // The release carries the position 0, 0, which must not move the pointer.
    EXPECT_FALSE(platform::Input::getMouseButton(0));
    EXPECT_EQ(platform::Input::mousePosition(), glm::vec2(160.0f, 100.0f)) << "released where it was";
    while (session.step()) {}
    EXPECT_EQ(session.stopReason(), "quit by the events file");
    // Events take effect on whole frames, so the end may be up to one frame away from 2.0.
    EXPECT_NEAR(session.engine().clock().monotonicSeconds(), 2.0, 1.0 / 60.0);
}

TEST_F(SessionTest, LevelsStopTheRunOnceTheNextSceneIsIn) {
    skydive::LaunchOptions options = headless();
    options.levels = 1;
    options.autopilot = true;
    // Only an upper limit; the stop reason checked below shows that the level count ended the run.
    options.seconds = 300.0;
    skydive::GameSession session(options);
    while (session.step()) {}
    EXPECT_EQ(session.stopReason(), "after 1 levels");
    EXPECT_EQ(skydive::levelRecord().completed, 1);
    EXPECT_EQ(session.engine().scenes().activeSceneIndex(), 2) << "the next level has loaded";
    EXPECT_EQ(platform::Prefs::getInt(skydive::kCurrentLevelKey), 2);
    EXPECT_LT(session.engine().clock().monotonicSeconds(), 60.0);
}

// Leaving the game for 20 seconds (the events file's pause, or the focus
// lost) holds the world: the level ends 20 seconds later on the clock, and
// not a frame of its own time earlier.
TEST_F(SessionTest, ATwentySecondPauseHoldsTheLevelForTwentySeconds) {
    struct Case {
        const char* name;
        EventKind away, back;
    };
    const Case cases[] = {{"no pause", EventKind::Pause, EventKind::Pause},
                          {"pause", EventKind::Pause, EventKind::Resume},
                          {"focus", EventKind::FocusLost, EventKind::Focus}};
    // Frame counts at the landing; the first, without a pause, is what the other two are measured
    // against.
    long landedAt[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        skydive::LaunchOptions options = headless();
        options.levels = 1;
        options.autopilot = true;
        options.seconds = 300.0;
        // The first case gets no events at all, so its two kinds are never used. The others are
        // away from 6.0 to 26.0 seconds, in the middle of the level.
        if (i > 0) options.events = {{6.0, cases[i].away, 0, 0}, {26.0, cases[i].back, 0, 0}};
        skydive::GameSession session(options);
        // Ends at the landing rather than at the next scene. It needs the record to be back at 0
        // for each new session, or the loop would stop at once.
        while (session.step() && skydive::levelRecord().completed == 0) {}
        landedAt[i] = session.frames();
        EXPECT_EQ(skydive::levelRecord().completed, 1) << cases[i].name;
    }
    // Frames go on being counted while the world is held, so 20 seconds away show up as exactly
    // 1200 more.
    EXPECT_EQ(landedAt[1] - landedAt[0], 20 * 60) << "frames of 1/60 s";
    EXPECT_EQ(landedAt[2] - landedAt[0], 20 * 60);
}

}  // namespace
