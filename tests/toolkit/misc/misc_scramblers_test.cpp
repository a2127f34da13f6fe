/*
 * Checks three text transforms of Misc: Base64, the one-way scramble for key names (encodeString)
 * and the reversible scramble for values (encodeStr with decodeStr). The key scramble depends only
 * on text and seed, so the same name finds the same key again, while encodeStr draws a random
 * start digit and can write one text in several ways. Decoders return an empty optional for text
 * they refuse, which keeps a refusal apart from a valid empty result.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "toolkit/misc/misc.hpp"

namespace toolkit {
namespace {

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    struct Case {
        const char* text;
        const char* base64;
    };
    // The last literal is split because a hex escape takes in every hex digit that follows, so
    // \xa7 directly before an a would be read as one longer escape.
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xc3\xa7"
         "anta",
         "w6dhbnRh"},  // UTF-8 bytes of çanta
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Misc::ToBase64(c.text), c.base64) << c.text;
        EXPECT_EQ(Misc::FromBase64(c.base64), std::optional<std::string>(c.text)) << c.base64;
    }
    // The explicit length keeps the leading zero byte; without it the string would end there and
    // be empty.
    const std::string binary("\0\xff\x10\x80", 4);
    EXPECT_EQ(Misc::FromBase64(Misc::ToBase64(binary)), binary);
    // Line breaks and blanks in the encoded text are skipped.
    EXPECT_EQ(Misc::FromBase64("Zm9v\r\nYmFy "), std::optional<std::string>("foobar"));
}

TEST(Base64, RefusesInvalidText) {
    // The cases cover wrong padding, incomplete groups, a foreign character, text after the
    // padding, and the minus sign, which belongs to the URL-safe alphabet only.
    for (const char* text : {"Zg=", "Z", "Z===", "====", "Zm9v!A==", "=Zg=", "Zg==Zg==", "Zm-v"}) {
        EXPECT_EQ(Misc::FromBase64(text), std::nullopt) << text;
    }
}

class Scramblers : public ::testing::Test {
protected:
    void SetUp() override { Misc::seedRandom(777u); }
};

TEST_F(Scramblers, EncodeStringScramblesKeyNamesOneWay) {
    EXPECT_EQ(Misc::encodeString("", 123), "");
    // 'A' = 65: s = 31 * 65 mod 256 = 223, 65 XOR 223 = 158 = 8 + 6 * 25 -> "IG".
    EXPECT_EQ(Misc::encodeString("A", 0), "IG");
    // s = 65 makes x zero, which writes nothing.
    EXPECT_EQ(Misc::encodeString("A", 98), "");

    const std::string key = Misc::encodeString("coins", 317);
    EXPECT_EQ(key, Misc::encodeString("coins", 317));
    EXPECT_NE(key, Misc::encodeString("coins", 318));
    EXPECT_NE(key, Misc::encodeString("gems", 317));
    for (char c : key) {
        EXPECT_TRUE(c >= 'A' && c <= 'Y') << key;
    }
    // Every non-ASCII character counts as one '?'.
    EXPECT_EQ(Misc::encodeString("\xc3\xa7"
                                 "anta",
                                 5),
              Misc::encodeString("?anta", 5));
    // Any seed is usable, negative ones included.
    EXPECT_EQ(Misc::encodeString("level", -1), Misc::encodeString("level", -1));
}

TEST_F(Scramblers, EncodeStrRoundTripsThroughDecodeStr) {
    // The zero byte and 0xff show that any bytes survive, not just readable text.
    const std::string cases[] = {
        "",
        "hello",
        "Ada Mary Byron",
        "\xc3\xa7"
        "anta \xc4\x9f\xc3\xbc\xc5\x9f",
        std::string("\0\x01\xff", 3),
        std::string(1000, 'q'),
    };
    std::set<char> startDigits;
    for (const std::string& text : cases) {
        for (int draw = 0; draw < 20; ++draw) {
            const std::string scrambled = Misc::encodeStr(text);
            ASSERT_FALSE(scrambled.empty());
            // The first character is the random start index; the scrambled bytes follow it.
            startDigits.insert(scrambled[0]);
            EXPECT_TRUE(scrambled[0] >= '0' && scrambled[0] <= '9');
            for (std::size_t i = 1; i < scrambled.size(); ++i) {
                const auto byte = static_cast<unsigned char>(scrambled[i]);
                // Zero never occurs, so the result can pass through C strings, and staying below
                // 128 keeps it plain ASCII.
                ASSERT_TRUE(byte >= 1 && byte <= 127) << "byte " << i << " of " << scrambled;
            }
            if (!text.empty()) {
                EXPECT_EQ(scrambled.find(Misc::ToBase64(text)), std::string::npos);
            }
            ASSERT_EQ(Misc::decodeStr(scrambled), text);
        }
    }
    // 6 texts with 20 draws each give 120 chances to meet the ten digits.
    EXPECT_EQ(startDigits.size(), 10u);  // every start index is used
}

TEST_F(Scramblers, DecodeStrRefusesWhatEncodeStrCannotWrite) {
    // A lone digit is what an empty text scrambles to, so it decodes to an empty text and is not
    // refused.
    EXPECT_EQ(Misc::decodeStr("5"), std::optional<std::string>(""));
    // The slash comes directly before 0 in ASCII and so tests the lower edge of the digit check.
    for (const char* text : {"", "x", "-abc", "/ABC", "5!!!", "3A"}) {
        EXPECT_EQ(Misc::decodeStr(text), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace toolkit
