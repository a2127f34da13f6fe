/*
 * Pins down the screen state as game code sees it: window size, full-screen flag, display mode,
 * frame rate target, vsync count and a count of resolution requests. Every test builds its own
 * Engine before touching the static Screen calls, so expectations start from the defaults. The
 * display mode and the window size are separate values, and only setResolution is expected to
 * raise the request count.
 */
#include "platform/app/screen.hpp"

#include <gtest/gtest.h>

#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"

using platform::Resolution;
using platform::Screen;

TEST(Screen, PhoneLikeDefaults) {
    platform::Engine engine;
    EXPECT_EQ(Screen::width(), 1080);
    EXPECT_EQ(Screen::height(), 1920);
    EXPECT_EQ(Screen::currentResolution(), (Resolution{1080, 1920, 60}));
    EXPECT_EQ(Screen::targetFrameRate(), -1);
    EXPECT_EQ(Screen::vSyncCount(), 1);
    EXPECT_EQ(Screen::resolutionRequests(), 0u);
}

TEST(Screen, SetResolutionResizesAndIsRecordedButLeavesTheDisplayMode) {
    platform::Engine engine;
    // This mode differs from the default and from both sizes requested below, so finding it
    // unchanged later proves that setResolution neither overwrote nor reset it.
    Screen::setCurrentResolution({1080, 2340, 90});
    Screen::setResolution(540, 1170, true);
    EXPECT_EQ(Screen::width(), 540);
    EXPECT_EQ(Screen::height(), 1170);
    EXPECT_TRUE(Screen::fullScreen());
    EXPECT_EQ(Screen::resolutionRequests(), 1u);
    EXPECT_EQ(Screen::currentResolution(), (Resolution{1080, 2340, 90}));
    Screen::setResolution(800, 600, false);
    EXPECT_FALSE(Screen::fullScreen());
    EXPECT_EQ(Screen::resolutionRequests(), 2u);
}

TEST(Screen, SettersForTheWindowAndTests) {
    platform::Engine engine;
    Screen::setSize(1280, 720);
    Screen::setTargetFrameRate(30);
    Screen::setVSyncCount(0);
    EXPECT_EQ(Screen::width(), 1280);
    EXPECT_EQ(Screen::height(), 720);
    EXPECT_EQ(Screen::targetFrameRate(), 30);
    EXPECT_EQ(Screen::vSyncCount(), 0);
    EXPECT_EQ(Screen::resolutionRequests(), 0u);  // a size from the window is no request
}

TEST(Screen, InvalidSizesAreRefusedWithAnError) {
    platform::Engine engine;
    platform::ConsoleCapture console;
    // The four calls must add up to four console lines. Zero is refused for a width or height, but
    // a vsync count of 0 is valid, so that setter is tried with -2. The default values checked
    // afterwards show that a refused call stores nothing, not even the valid half of 0 x 1170.
    Screen::setResolution(0, 1170, true);
    Screen::setSize(-1, 10);
    Screen::setCurrentResolution({100, 0, 60});
    Screen::setVSyncCount(-2);
    EXPECT_EQ(console.lines().size(), 4u);
    EXPECT_TRUE(
        console.contains(platform::LogChannel::Error, "Screen::setResolution: invalid size 0 x 1170"));
    EXPECT_EQ(Screen::width(), 1080);
    EXPECT_EQ(Screen::height(), 1920);
    EXPECT_EQ(Screen::currentResolution(), (Resolution{1080, 1920, 60}));
    EXPECT_EQ(Screen::vSyncCount(), 1);
    EXPECT_EQ(Screen::resolutionRequests(), 0u);
}
