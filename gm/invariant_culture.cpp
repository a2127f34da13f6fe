/*
 * Writes and reads numbers, dates and booleans in one fixed form, whatever the process locale.
 * formatGeneral takes the shortest digits from to_chars and lays them out as plain or exponent
 * notation. The parsers trim the text, settle signs and special words themselves and leave the
 * conversion to from_chars, accepting a text only if all of it was used. Text in the wrong form
 * gives an empty optional; a real number out of range becomes an infinity or a zero, while an
 * integer out of range is refused.
 */
#include "gm/invariant_culture.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

#include "platform/core/ascii.hpp"

namespace NuvixGM {
namespace {

// Lays out the shortest round-trip digits the way the general format does.
template <class F>
std::string formatGeneral(F value, int fixedExponentLimit) {
    // NaN and the infinities have no digits or exponent for the splitting below, so they leave
    // first.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0) return std::signbit(value) ? "-0" : "0";

    char buffer[64];
    // Without a precision, to_chars writes the fewest digits that read back as the same value of
    // type F, so a float 0.1 gives "1e-01" and not its longer double form.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
    // "-d.ddde+XX": split into sign, digits and exponent.
    const bool negative = scientific.front() == '-';
    const std::size_t e = scientific.find('e');
    std::string digits;
    // 123.45 arrives as "1.2345e+02" and leaves the digits "12345" with exponent 2.
    for (char c : scientific.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
        if (c != '.') digits.push_back(c);
    }
    int exponent = 0;
    // from_chars accepts a minus but not a plus, so the plus is stepped over.
    std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+' ? 1 : 0),
                    scientific.data() + scientific.size(), exponent);

    std::string out = negative ? "-" : "";
    // Plain notation covers exponents from -4 up to one below the limit: 0.0001 stays plain and
    // 0.00001 becomes "1E-05".
    if (exponent >= -5 + 1 && exponent < fixedExponentLimit) {
        if (exponent < 0) {
            out += "0.";
            // 0.00123 has exponent -3 and digits "123", so two zeros go in after the point.
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        } else if (static_cast<std::size_t>(exponent) + 1 >= digits.size()) {
            out += digits;
            // 1200 has digits "12" and exponent 3, so two zeros fill the places before the point.
            out.append(static_cast<std::size_t>(exponent) + 1 - digits.size(), '0');
        } else {
            // 123.45 has exponent 2, so the point goes after the third digit.
            out += digits.substr(0, static_cast<std::size_t>(exponent) + 1);
            out += '.';
            out += digits.substr(static_cast<std::size_t>(exponent) + 1);
        }
        return out;
    }
    out += digits.front();
    if (digits.size() > 1) {
        out += '.';
        out += digits.substr(1);
    }
    char exponentText[16];
    // The exponent has a sign and at least two digits, as in "E+07" or "E+100".
    std::snprintf(exponentText, sizeof exponentText, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    out += exponentText;
    return out;
}

template <class I>
std::optional<I> parseInteger(std::string_view text) {
    text = InvariantCulture::Trim(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // Without this test "+-5" would be read as -5 once the plus is gone.
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    I value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // This refuses both a leftover, as in "12a", and a value the type cannot hold, such as
    // 2147483648 for 32 bits.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Checks the decimal form before handing it to from_chars, which would also
// take hexadecimal floats and partial texts.
bool isDecimalNumber(std::string_view text) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i - start;
    };
    if (i < text.size() && text[i] == '-') ++i;
    std::size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        mantissa += digits();
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." does not.
    if (mantissa == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        // An exponent mark needs digits after it, so "1e" is refused.
        if (digits() == 0) return false;
    }
    return i == text.size();
}

// Decimal exponent of the first significant digit of a checked decimal text
// (1 for "5", 0 for "0.5", -1 for "0.05"); only its sign matters here.
long decimalExponent(std::string_view number) {
    long position = 0;  // digits before the point, counted from the first significant one
    long leadingFractionZeros = 0;
    bool significant = false;
    bool fraction = false;
    std::size_t i = 0;
    for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
        const char c = number[i];
        if (c == '.') {
            fraction = true;
        } else if (c >= '0' && c <= '9') {
            if (c != '0') significant = true;
            // Zeros before the first significant digit do not count: "0012" gives 2, not 4.
            if (!fraction && significant) ++position;
            if (fraction && !significant) ++leadingFractionZeros;
        }
    }
    long exponent = 0;
    if (i < number.size()) {
        const char* first = number.data() + i + 1;
        if (*first == '+') ++first;
        if (std::from_chars(first, number.data() + number.size(), exponent).ec != std::errc{}) {
            // The exponent itself may be too large for a long. Half the range keeps its sign and
            // leaves room to add the start position without overflow.
            exponent =
                first[0] == '-' ? std::numeric_limits<long>::min() / 2 : std::numeric_limits<long>::max() / 2;
        }
    }
    const long start = position > 0 ? position : -leadingFractionZeros;
    return start + exponent;
}

template <class F>
std::optional<F> parseReal(std::string_view text) {
    text = InvariantCulture::Trim(text);
    bool negative = false;
    std::string_view body = text;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    // The words are compared before the decimal check, which would refuse them. A sign in front of
    // NaN is accepted and has no effect.
    if (platform::equalsIgnoringAsciiCase(body, "NaN")) return std::numeric_limits<F>::quiet_NaN();
    if (platform::equalsIgnoringAsciiCase(body, "Infinity")) {
        return negative ? -std::numeric_limits<F>::infinity() : std::numeric_limits<F>::infinity();
    }
    // The text is rebuilt because from_chars would refuse a leading plus.
    std::string number = negative ? "-" : "";
    number += body;
    if (!isDecimalNumber(number)) return std::nullopt;
    F value{};
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too large gives an infinity, too small a zero, both with the sign.
        const F magnitude = decimalExponent(number) > 0 ? std::numeric_limits<F>::infinity() : F(0);
        return negative ? -magnitude : magnitude;
    }
    if (ec != std::errc{} || end != number.data() + number.size()) return std::nullopt;
    return value;
}

}  // namespace

// The limit is where exponent notation begins: a float 1234567 stays plain, 10000000 becomes
// "1E+07".
std::string InvariantCulture::FormatGeneral(float value) { return formatGeneral(value, 7); }

std::string InvariantCulture::FormatGeneral(double value) { return formatGeneral(value, 15); }

std::string InvariantCulture::FormatGeneral(platform::DateTime value) {
    char text[32];
    // The month comes before the day: noon on 5 December 2026 is "12/05/2026 12:00:00".
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", value.month(), value.day(),
                  value.year(), value.hour(), value.minute(), value.second());
    return text;
}

std::optional<std::int32_t> InvariantCulture::ParseInt32(std::string_view text) {
    return parseInteger<std::int32_t>(text);
}

std::optional<std::int64_t> InvariantCulture::ParseInt64(std::string_view text) {
    return parseInteger<std::int64_t>(text);
}

std::optional<float> InvariantCulture::ParseFloat(std::string_view text) { return parseReal<float>(text); }

std::optional<double> InvariantCulture::ParseDouble(std::string_view text) { return parseReal<double>(text); }

std::optional<bool> InvariantCulture::ParseBool(std::string_view text) {
    text = Trim(text);
    // Only the two words count, in any letter case; "1", "0" and an empty text give nothing.
    if (platform::equalsIgnoringAsciiCase(text, "True")) return true;
    if (platform::equalsIgnoringAsciiCase(text, "False")) return false;
    return std::nullopt;
}

// The result is a view into the caller's text and must not outlive it; text of nothing but white
// space gives an empty view.
std::string_view InvariantCulture::Trim(std::string_view text) {
    while (!text.empty() && platform::isAsciiWhiteSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && platform::isAsciiWhiteSpace(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace NuvixGM
