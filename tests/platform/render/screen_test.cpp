/*
 * Checks the default screen size, that a zero width is refused with an error and changes nothing,
 * and the aspect ratio.
 */
#include "platform/render/screen.hpp"

#include <gtest/gtest.h>

#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"

using namespace platform;

TEST(Screen, SizeIsSettableAndChecked) {
    Engine engine;
    EXPECT_EQ(Screen::width(), 1080);  // a phone held upright until a window says otherwise
    EXPECT_EQ(Screen::height(), 1920);
    ConsoleCapture capture;
    Screen::setSize(0, 100);
    EXPECT_EQ(Screen::width(), 1080);
    EXPECT_TRUE(capture.contains(LogChannel::Error, "Screen: refusing size 0x100"));
    Screen::setSize(720, 1280);
    // Width over height: 720 / 1280 = 0.5625.
    EXPECT_FLOAT_EQ(Screen::aspect(), 0.5625f);
}
