/*
 * Checks that millisecond timestamps format as UTC text and that log lines start with such a time.
 */
#include "tracker/service/log_time.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace tracker {
namespace {

TEST(LogTime, TimesAreIsoUtcToTheMillisecond) {
    struct Case {
        std::int64_t ms;
        const char* text;
    };
    // The last row needs rounding down: -1 ms is second -1 plus 999 ms, not second 0 less one.
    const Case cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1'700'000'000'123, "2023-11-14T22:13:20.123Z"},
        {951'782'400'999, "2000-02-29T00:00:00.999Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isoUtcTime(c.ms), c.text) << c.ms;
    }
    const std::string line = timedLine("storage failed");
    EXPECT_TRUE(
        std::regex_match(line, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z storage failed)")))
        << line;
}

}  // namespace
}  // namespace tracker
