/*
 * Checks the helpers that turn outside text into numbers, message parts and file contents. The
 * number parsers return an empty optional unless the whole text fits a narrow format. Quoting
 * turns bytes that would confuse a message into \x escapes, and file reading returns either the
 * text or a reason, with a byte limit that also stops endless files.
 */
#include "game/launch/text_input.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.hpp"

using namespace skydive;
using namespace std::string_literals;

TEST(TextInput, DecimalsArePlainAndFinite) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"2", 2.0},
        {"0.5", 0.5},
        {".5", 0.5},
        {"5.", 5.0},
        {"-3", -3.0},
        {"+1.25", 1.25},
        {"007", 7.0},
        {"", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"1e3", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x1", std::nullopt},
        {"1.2.3", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"--1", std::nullopt},
        {"+-1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseDecimal(c.text), c.value) << c.text;
    // 1 followed by 400 zeros is 1e400, above the largest double of about 1.8e308.
    EXPECT_EQ(parseDecimal("1" + std::string(400, '0')), std::nullopt) << "too large for a double";
    // The explicit length keeps the zero byte in the view; a plain literal would end before it.
    EXPECT_EQ(parseDecimal(std::string_view("1\0", 2)), std::nullopt);
}

TEST(TextInput, Int32IsDigitsOnlyAndInRange) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    };
    const Case cases[] = {
        {"0", 0},
        {"1", 1},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1.0", std::nullopt},
        {"", std::nullopt},
        {"1a", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseInt32(c.text), c.value) << c.text;
}

TEST(TextInput, QuotingEscapesAndShortens) {
    using namespace std::string_literals;
    EXPECT_EQ(quoteForMessage("jump"), "'jump'");
    // The s suffix keeps the embedded zero byte. The UTF-8 bytes c3 a9 are escaped one by one.
    EXPECT_EQ(quoteForMessage("a\0b\n\x7f\xc3\xa9"s), "'a\\x00b\\x0a\\x7f\\xc3\\xa9'");
    // A quote or backslash in the text is escaped too, so neither can be taken for the closing
    // quote or the start of an escape.
    EXPECT_EQ(quoteForMessage("it's \\"), "'it\\x27s \\x5c'");
    EXPECT_EQ(quoteForMessage(std::string(100, 'z'), 5), "'zzzzz...'");
    // With no outer quotes added, a quote in the text stays as it is.
    EXPECT_EQ(escapeForMessage("last 'read'\x01", 100), "last 'read'\\x01");
}

TEST(TextInput, FilesAreReadWholeUpToALimit) {
    testsupport::TempDir dir;
    const auto path = dir.write("f.txt", "abc\0def"s);
    auto text = readTextFile(path);
    ASSERT_TRUE(std::holds_alternative<std::string>(text));
    EXPECT_EQ(std::get<std::string>(text), "abc\0def"s);

    // The file has 7 bytes, counting the zero byte, one more than the limit.
    auto tooLarge = readTextFile(path, 6);
    ASSERT_TRUE(std::holds_alternative<TextFileError>(tooLarge));
    EXPECT_EQ(std::get<TextFileError>(tooLarge).reason, "larger than 6 bytes");

    auto endless = readTextFile("/dev/zero", 1 << 20);
    ASSERT_TRUE(std::holds_alternative<TextFileError>(endless));
    EXPECT_EQ(std::get<TextFileError>(endless).reason, "larger than 1048576 bytes");

    auto directory = readTextFile(dir.path());
    ASSERT_TRUE(std::holds_alternative<TextFileError>(directory));
    EXPECT_EQ(std::get<TextFileError>(directory).reason, "is a directory");
}
