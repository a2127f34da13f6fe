/*
 * Fixes the culture-independent text forms of numbers, dates and booleans, written by
 * FormatGeneral and read by the Parse functions. Most tests walk a table of input and expected
 * result, where an empty optional stands for text that must be refused. Formatting is compared as
 * text, so a sign, an exponent's padding or a spare zero counts as a difference.
 */
#include "gm/invariant_culture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

using NuvixGM::InvariantCulture;

namespace {

// A float turns to exponent form from 1e7 upwards and below 0.0001, with a signed exponent of at
// least two digits: 1234567 stays plain while 1e7 becomes 1E+07. Negative zero keeps its sign.
TEST(InvariantCulture, FormatsFloatsInTheGeneralForm) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {1.12f, "1.12"},
        {1.1f, "1.1"},
        {1.0f, "1"},
        {0.0f, "0"},
        {-0.0f, "-0"},
        {0.5f, "0.5"},
        {13.0f / 18.0f, "0.7222222"},
        {1234567.0f, "1234567"},
        {1e7f, "1E+07"},
        {12345678.0f, "1.2345678E+07"},
        {0.0001f, "0.0001"},
        {0.00001f, "1E-05"},
        {-2.5e-7f, "-2.5E-07"},
        {std::numeric_limits<float>::infinity(), "Infinity"},
        {-std::numeric_limits<float>::infinity(), "-Infinity"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
    };
    for (const auto& c : cases) EXPECT_EQ(InvariantCulture::FormatGeneral(c.value), c.text) << c.text;
}

// Doubles keep the plain form for longer than floats: 1e14 is written out in full and the exponent
// starts at 1e15. The lower bound is the same, as 1e-5 gives 1E-05.
TEST(InvariantCulture, FormatsDoublesInTheGeneralForm) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1.0, "1"},
        {3.25, "3.25"},
        {-12.5, "-12.5"},
        {1e14, "100000000000000"},
        {1e15, "1E+15"},
        {0.1, "0.1"},
        {1e-5, "1E-05"},
        {123456789.125, "123456789.125"},
        {1.2345678901234567e20, "1.2345678901234567E+20"},
        {-1.5e300, "-1.5E+300"},
    };
    for (const auto& c : cases) EXPECT_EQ(InvariantCulture::FormatGeneral(c.value), c.text) << c.text;
}

TEST(InvariantCulture, FormatsDateTimesWithMonthFirstAndA24HourClock) {
    EXPECT_EQ(InvariantCulture::FormatGeneral(platform::DateTime::fromCivil(2026, 12, 3, 18, 5, 9)),
              "12/03/2026 18:05:09");
    // The smallest parts show the padding: two digits for month, day and time, four for the year.
    EXPECT_EQ(InvariantCulture::FormatGeneral(platform::DateTime::fromCivil(1, 1, 1)), "01/01/0001 00:00:00");
}

// Surrounding white space, one sign and leading zeros are accepted; a fraction, an exponent or
// trailing letters make the whole text invalid instead of yielding the digits before them.
TEST(InvariantCulture, ParsesIntegers) {
    const struct {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"0", 0},
        {"12", 12},
        {" 12 ", 12},
        {"-7", -7},
        {"+7", 7},
        {"007", 7},
        {"12.5", {}},
        {"1e3", {}},
        {"", {}},
        {"  ", {}},
        {"abc", {}},
        {"12abc", {}},
        {"2147483647", 2147483647},
        {"2147483648", {}},
        {"-2147483648", -2147483647 - 1},
        {"+-1", {}},
        {"--1", {}},
        {"\t3\n", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InvariantCulture::ParseInt32(c.text), c.value) << '"' << c.text << '"';
    // The largest 64-bit value is read exactly, and one more is refused rather than wrapped or
    // clamped.
    EXPECT_EQ(InvariantCulture::ParseInt64("9223372036854775807"), 9223372036854775807LL);
    EXPECT_EQ(InvariantCulture::ParseInt64("9223372036854775808"), std::nullopt);
}

// Out-of-range numbers are not errors here, unlike the integers: 1e39 becomes infinity and 1e-50
// becomes zero. Hexadecimal floats and a decimal comma are refused.
TEST(InvariantCulture, ParsesRealNumbers) {
    const struct {
        const char* text;
        std::optional<float> value;
    } cases[] = {
        {"12.5", 12.5f},
        {" 12 ", 12.0f},
        {"-0.25", -0.25f},
        {"+3", 3.0f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"1e3", 1000.0f},
        {"1E-2", 0.01f},
        {"0x1p3", {}},
        {"1,5", {}},
        {"", {}},
        {".", {}},
        {"e3", {}},
        {"1e", {}},
        {"abc", {}},
        {"1e39", std::numeric_limits<float>::infinity()},
        {"-1e39", -std::numeric_limits<float>::infinity()},
        {"1e-50", 0.0f},
        {"Infinity", std::numeric_limits<float>::infinity()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InvariantCulture::ParseFloat(c.text), c.value) << '"' << c.text << '"';
    // NaN compares unequal to itself, so it cannot stand in the table and is tested with isnan.
    const auto nan = InvariantCulture::ParseFloat("nan");
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
    EXPECT_EQ(InvariantCulture::ParseDouble("1.12"), 1.12);
}

// Only the two words count; 1 and 0 are no booleans here.
TEST(InvariantCulture, ParsesBooleansInAnyCase) {
    const struct {
        const char* text;
        std::optional<bool> value;
    } cases[] = {
        {"True", true}, {"TRUE", true}, {" false ", false}, {"fAlSe", false},
        {"1", {}},      {"0", {}},      {"yes", {}},        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InvariantCulture::ParseBool(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
