/*
 * Checks how Misc writes a float count of seconds as clock text, with and without hours. The
 * fraction is cut off and the count held within 32 bits before it is split into parts.
 */
#include <gtest/gtest.h>

#include <limits>

#include "toolkit/misc/misc.hpp"

namespace toolkit {
namespace {

TEST(TimeTexts, ShowMinutesAndSeconds) {
    struct Case {
        float second;
        const char* text;
    };
    // 2147483647 s is 35791394 * 60 + 7, which gives the last row. 59.99 is cut to 59, since
    // rounding would carry into the minutes.
    const Case cases[] = {
        {65.9f, "01:05"},
        {0.0f, "00:00"},
        {59.99f, "00:59"},
        {600.0f, "10:00"},
        {7500.0f, "125:00"},  // minutes are not limited to two digits
        {-65.0f, "-01:-05"},  // each part keeps its own sign
        {std::numeric_limits<float>::quiet_NaN(), "00:00"},
        {1e20f, "35791394:07"},  // held at the largest 32-bit second count
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Misc::getTimeInString(c.second), c.text) << c.second;
    }
}

TEST(TimeTexts, ShowHoursMinutesAndSeconds) {
    struct Case {
        float second;
        const char* text;
    };
    // Minus infinity is held at -2147483648 s, which splits into -596523 h, -14 min and -8 s. The
    // leading part grows past two digits when it needs to.
    const Case cases[] = {
        {3725.0f, "01:02:05"},
        {0.0f, "00:00:00"},
        {59.5f, "00:00:59"},
        {86399.0f, "23:59:59"},
        {360000.0f, "100:00:00"},
        {-3725.0f, "-01:-02:-05"},
        {-std::numeric_limits<float>::infinity(), "-596523:-14:-08"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Misc::getLongTimeInString(c.second), c.text) << c.second;
    }
}

}  // namespace
}  // namespace toolkit
