/*
 * Checks a decimal type that keeps its digits and its scale, the number of digits after the point.
 * Parse gives an empty result for text it refuses and can fill in an error message; FromUnscaled
 * builds a value from an integer and a scale. The range is a magnitude up to 2^96 - 1 with a scale
 * of 0 to 28.
 */
#include "runtime/utils/decimal.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

using NuvixUtils::Decimal;

namespace {

struct ParseCase {
    const char* text;
    // Not always the input text: a plus sign, leading zeros and a bare point are tidied, while
    // trailing zeros stay.
    const char* formatted;
    int scale;
};

TEST(DecimalTest, KeepsItsDigitsAndScale) {
    const ParseCase cases[] = {
        {"4.990", "4.990", 3},
        {"0.99", "0.99", 2},
        {"-0.99", "-0.99", 2},
        {"+12", "12", 0},
        {"007.50", "7.50", 2},
        {".5", "0.5", 1},
        {"5.", "5", 0},
        {"0.000", "0.000", 3},
        {"-0.00", "0.00", 2},  // zero has no sign
        {"79228162514264337593543950335", "79228162514264337593543950335", 0},
        {"7.9228162514264337593543950335", "7.9228162514264337593543950335", 28},
        {"0.0000000000000000000000000001", "0.0000000000000000000000000001", 28},
    };
    for (const ParseCase& c : cases) {
        const auto value = Decimal::Parse(c.text);
        // ASSERT ends the test here, because an empty result must not be dereferenced below.
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(value->ToString(), c.formatted) << c.text;
        EXPECT_EQ(value->Scale(), c.scale) << c.text;
    }
}

TEST(DecimalTest, RefusesWhatIsNotAPlainDecimalOrBeyondTheRange) {
    const char* refused[] = {"",
                             ".",
                             "-",
                             "1e3",
                             " 1.5",
                             "1.5 ",
                             "1,000.5",
                             "1.2.3",
                             "0x10",
                             "NaN",
                             "abc",
                             "--1",
                             "1-",
                             "79228162514264337593543950336",
                             "0.00000000000000000000000000001"};
    for (const char* text : refused) {
        std::string error;
        EXPECT_FALSE(Decimal::Parse(text, &error)) << text;
        // The message must quote the refused text, even when that is empty.
        EXPECT_NE(error.find('"' + std::string(text) + '"'), std::string::npos) << error;
    }
}

TEST(DecimalTest, FromUnscaledAndEqualityByValue) {
    EXPECT_EQ(Decimal::FromUnscaled(99, 2)->ToString(), "0.99");
    EXPECT_EQ(Decimal::FromUnscaled(-4990, 3)->ToString(), "-4.990");
    // This value has no positive counterpart in 64 bits, so its magnitude cannot be had by
    // negating the integer.
    EXPECT_EQ(Decimal::FromUnscaled(std::numeric_limits<std::int64_t>::min(), 0)->ToString(),
              "-9223372036854775808");
    EXPECT_EQ(Decimal::FromUnscaled(5, 28)->ToString(), "0.0000000000000000000000000005");
    EXPECT_FALSE(Decimal::FromUnscaled(1, 29));
    EXPECT_FALSE(Decimal::FromUnscaled(1, -1));

    // Equality ignores the scale: 499 with scale 2 equals 4990 with scale 3.
    EXPECT_EQ(*Decimal::Parse("4.99"), *Decimal::Parse("4.990"));
    EXPECT_EQ(*Decimal::Parse("0"), *Decimal::Parse("-0.000"));
    EXPECT_FALSE(*Decimal::Parse("4.99") == *Decimal::Parse("-4.99"));
    EXPECT_FALSE(*Decimal::Parse("4.99") == *Decimal::Parse("4.9"));
    EXPECT_EQ(Decimal().ToString(), "0");
}

}  // namespace
