/*
 * Checks the letter numerals and the id texts built on them. A numeral uses A to Y as the digits 0
 * to 24, lowest digit first. An encoded id is a random two-letter multiplier followed by the
 * numeral of a multiple of it, so decoding can refuse a text whose second part does not divide
 * evenly. The fixture seeds the shared random source before its tests, which keeps the drawn
 * multipliers the same from run to run.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>
#include <string>

#include "toolkit/misc/misc.hpp"

namespace toolkit {
namespace {

TEST(LetterNumeral, WritesBase25LeastSignificantFirst) {
    struct Case {
        std::int64_t value;
        const char* text;
    };
    // 250 is 0 + 10 * 25, hence A then K; 624 is 24 + 24 * 25, the largest value two letters hold.
    // Zero and negative values have no digits and give an empty text.
    const Case cases[] = {
        {0, ""},    {-5, ""},   {INT64_MIN, ""}, {1, "B"},     {24, "Y"},
        {25, "AB"}, {26, "BB"}, {624, "YY"},     {625, "AAB"}, {250, "AK"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Misc::Int64ToString(c.value), c.text) << c.value;
        // The empty text reads back as 0, so a negative value cannot make the round trip.
        if (c.value > 0) {
            EXPECT_EQ(Misc::StringToInt64(c.text), c.value) << c.text;
        }
    }
    EXPECT_EQ(Misc::StringToInt64(""), 0);
    for (std::int64_t value : {INT64_C(1) << 40, INT64_C(987654321987), INT64_MAX}) {
        EXPECT_EQ(Misc::StringToInt64(Misc::Int64ToString(value)), value) << value;
    }
}

TEST(LetterNumeral, ReadsUncheckedCharactersWithoutFault) {
    // Least significant first: ('~' - 'A') * 25 + ('z' - 'A').
    EXPECT_EQ(Misc::StringToInt64("z~"), 61 * 25 + 57);
    // Far more digits than 64 bits hold wrap instead of overflowing.
    (void)Misc::StringToInt64(std::string(200, 'Y'));
    (void)Misc::StringToInt64("\x80\xff ");
}

class EncodedIds : public ::testing::Test {
protected:
    void SetUp() override { Misc::seedRandom(4242u); }
};

TEST_F(EncodedIds, RoundTripEveryThirtyTwoBitId) {
    for (std::int32_t id : {0, 1, 42, -1, -12345, 1 << 30, INT_MAX, INT_MIN, INT_MIN + 1}) {
        // Repeated draws try the same id under different multipliers.
        for (int draw = 0; draw < 40; ++draw) {
            const std::string text = Misc::EncodeID(id);
            ASSERT_EQ(Misc::DecodeID(text), id) << text;
        }
    }
}

TEST_F(EncodedIds, LeadWithATwoLetterMultiplierAndVaryBetweenCalls) {
    std::set<std::string> texts;
    for (int draw = 0; draw < 30; ++draw) {
        const std::string text = Misc::EncodeID(42);
        texts.insert(text);
        // Even a small id needs at least one letter after the two of the multiplier.
        ASSERT_GE(text.size(), 3u);
        for (char c : text) {
            ASSERT_TRUE(c >= 'A' && c <= 'Y') << text;
        }
        const std::int64_t m = Misc::StringToInt64(text.substr(0, 2));
        EXPECT_GE(m, Misc::kEncodeIdMultiplierMin);
        EXPECT_LE(m, Misc::kEncodeIdMultiplierMax);
    }
    // Repeats are allowed, since the multiplier is drawn at random and may come up twice.
    EXPECT_GT(texts.size(), 20u);
}

TEST_F(EncodedIds, MalformedTextsDecodeToMinusOne) {
    // 26 is 1 + 1 * 25 and so gives BB, the prefix that several literals below spell out.
    const std::string multiplier = Misc::Int64ToString(26);
    const std::string cases[] = {
        "",
        "B",
        "AA",
        "AABCDE",          // multiplier 0
        multiplier + "B",  // 1 is no multiple of 26
        "hello",
        "BB!CD",
        "BBcd",
        "BB\x80\x81",
        "BB" + std::string(30, 'Y'),  // beyond 64 bits
        // A multiple of the multiplier, but a quotient EncodeID never writes.
        multiplier + Misc::Int64ToString(INT64_C(26) << 33),
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(Misc::DecodeID(text), -1) << '"' << text << '"';
    }
}

TEST_F(EncodedIds, AnyChangeOfTheLowestValueDigitIsDetected) {
    // The change is at most 24, always less than the multiplier, so never a multiple of it.
    for (std::int32_t id : {0, 7, 42, 100000, -3, INT_MAX}) {
        const std::string text = Misc::EncodeID(id);
        for (char letter = 'A'; letter <= 'Y'; ++letter) {
            if (letter == text[2]) {
                continue;
            }
            std::string altered = text;
            // Index 2 is the lowest digit of the product, just after the multiplier. Swapping one
            // letter there moves the product by 1 to 24.
            altered[2] = letter;
            EXPECT_EQ(Misc::DecodeID(altered), -1) << text << " -> " << altered;
        }
    }
}

}  // namespace
}  // namespace toolkit
