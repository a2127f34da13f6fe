// The dashboard's arithmetic: exact decimal sums and percentiles of weighted histograms.
#include <gtest/gtest.h>

#include <map>

#include "tracker/dashboard/dashboard_store.hpp"
#include "tracker/dashboard/step_tally.hpp"

namespace tracker::dashboard {
namespace {

TEST(ExactDecimals, AddWithoutBinaryRounding) {
    // The sum keeps the longer of the two fractions, so -1.25 + 1.25 gives 0.00, not 0. The long
    // case carries into a new digit and has more digits than a 64-bit integer could hold.
    // Exponents, empty text and a second point give no value.
    const struct {
        const char* a;
        const char* b;
        std::optional<std::string> sum;
    } cases[] = {
        {"4.990", "1.5", "6.490"},    {"0.1", "0.2", "0.3"},
        {"0", "4.990", "4.990"},      {"-1.25", "1.25", "0.00"},
        {"-5", "2.5", "-2.5"},        {"999999999999999999.99", "0.01", "1000000000000000000.00"},
        {"1e3", "1", std::nullopt},   {"", "1", std::nullopt},
        {"1.2.3", "1", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(addDecimals(c.a, c.b), c.sum) << c.a << " + " << c.b;
    }
}

TEST(Percentiles, TakeTheSmallestValueCoveringTheFraction) {
    const std::map<std::int64_t, std::int64_t> durations = {{20, 1}, {26, 1}, {31, 1}};
    EXPECT_EQ(percentile(durations, 0.5), 26);
    EXPECT_EQ(percentile(durations, 0.9), 31);
    // Ten values in all: 0.9 of them is 9, still covered by the nine tens, while 0.91 needs 9.1
    // and so reaches the 100. An empty histogram gives 0.
    const std::map<std::int64_t, std::int64_t> weighted = {{10, 9}, {100, 1}};
    EXPECT_EQ(percentile(weighted, 0.5), 10);
    EXPECT_EQ(percentile(weighted, 0.9), 10);
    EXPECT_EQ(percentile(weighted, 0.91), 100);
    EXPECT_EQ(percentile({}, 0.5), 0);
}

}  // namespace
}  // namespace tracker::dashboard
