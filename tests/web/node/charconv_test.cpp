// The floating-point to_chars / from_chars that the compatibility header gives libc++ 13:
// shortest round trips, the standard's formats, and the errors of bad or out-of-range text.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace {

// Checks double and float conversion in both directions against small tables, plus a
// write-then-read loop for values whose text is not spelled out. The helper turns a failed write
// into the word "error", so a failure shows up as a text mismatch in the calling test.
template <class F>
std::string written(F value, std::chars_format format = std::chars_format::general) {
    // Room for short forms only: 1e300 in fixed format needs 301 characters and would come back as
    // "error".
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    // to_chars writes no terminating null, so the string's length has to come from the end
    // pointer.
    return error == std::errc{} ? std::string(buffer, end) : "error";
}

}  // namespace

TEST(WebCharconv, WritesTheShortestTextThatReadsBack) {
    const struct {
        double value;
        std::chars_format format;
        const char* text;
    } cases[] = {
        {0.1, std::chars_format::general, "0.1"},
        {1e21, std::chars_format::general, "1e+21"},
        {123456.0, std::chars_format::fixed, "123456"},
        {1.5e-7, std::chars_format::scientific, "1.5e-07"},
        {-0.0, std::chars_format::general, "-0"},
        {5e-324, std::chars_format::general, "5e-324"},
        {std::numeric_limits<double>::infinity(), std::chars_format::general, "inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(written(c.value, c.format), c.text) << c.text;
    // The last literal, 2^53 + 1, has no exact double and is already rounded to 9007199254740992
    // before it is written.
    for (const double value :
         {0.3, 2.0 / 3.0, 1.7976931348623157e308, 2.2250738585072014e-308, 9007199254740993.0}) {
        const std::string text = written(value);
        // No value in the list is zero, so a read that fails and leaves this untouched fails the
        // comparison.
        double back = 0;
        std::from_chars(text.data(), text.data() + text.size(), back);
        EXPECT_EQ(back, value) << text;
    }
    // Needs the float overload: widened to double, 0.1f would print as 0.10000000149011612.
    EXPECT_EQ(written(0.1f), "0.1");
}

TEST(WebCharconv, ReadsTheStandardGrammarAndRefusesTheRest) {
    // An exponent counts only with digits after it, so "1e" reads as 1 and stops after one
    // character.
    const struct {
        const char* text;
        std::errc error;
        std::size_t consumed;
    } cases[] = {
        {"1.25", std::errc{}, 4},
        {"-2e3x", std::errc{}, 4},
        {"+1", std::errc::invalid_argument, 0},
        {" 1", std::errc::invalid_argument, 0},
        {"1e", std::errc{}, 1},
        {"1e400", std::errc::result_out_of_range, 5},
        {"nan", std::errc{}, 3},
        {"", std::errc::invalid_argument, 0},
    };
    for (const auto& c : cases) {
        double value = 7.0;
        const auto [end, error] = std::from_chars(c.text, c.text + std::strlen(c.text), value);
        EXPECT_EQ(error, c.error) << c.text;
        if (error == std::errc{}) {
            EXPECT_EQ(static_cast<std::size_t>(end - c.text), c.consumed) << c.text;
        } else {
            EXPECT_EQ(value, 7.0) << "a failed read leaves the value: " << c.text;
        }
    }
}
