/*
 * Checks the two steps that keep the log readable: escaping and shortening outside text, and
 * limiting how many lines of one kind are written. The limiter hands its lines to a callback,
 * which here collects them in a vector.
 */
#include "tracker/service/log_limiter.hpp"
#include "tracker/service/log_sanitizer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tracker {
namespace {

TEST(LogSanitizer, OutsideTextReachesTheLogPrintableAndShort) {
    struct Case {
        std::string text;
        std::size_t max;
        std::string logged;
    };
    // The limit counts input bytes: ten letters with a limit of 4 give the first four and the full
    // length.
    const std::vector<Case> cases = {
        {"/tracker/initialize", 160, "/tracker/initialize"},       {"/a\x1b[2Jb", 160, "/a\\x1b[2Jb"},
        {std::string("nul\0bell\a", 9), 160, "nul\\x00bell\\x07"}, {"back\\slash", 160, "back\\\\slash"},
        {"\xc3\xa9\x7f\n", 160, "\\xc3\\xa9\\x7f\\x0a"},           {"abcdefghij", 4, "abcd... (10 bytes)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escapeForLog(c.text, c.max), c.logged) << c.logged;
    }
}

TEST(LogLimiter, AFloodOfOneKindIsCutToTheRateAndCountedWhileOtherKindsPass) {
    std::vector<std::string> lines;
    LogLimiter limiter(3, [&](std::string_view line) { lines.emplace_back(line); });
    for (int i = 0; i < 1000; ++i) {
        limiter.write("other|404", "junk " + std::to_string(i));
    }
    limiter.write("/initialize|200|0", "real request");
    // The summary is expected after this call: 1000 lines less the 3 written leaves 997.
    limiter.flush();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "junk 0");
    EXPECT_EQ(lines[2], "junk 2");
    EXPECT_EQ(lines[3], "real request");
    EXPECT_EQ(lines[4], "(997 more lines like the last \"other|404\" left out)");
}

}  // namespace
}  // namespace tracker
