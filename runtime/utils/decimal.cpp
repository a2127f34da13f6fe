/*
 * Parses, builds, prints and compares decimals held as a digit string, a scale and a sign. Parse
 * and FromUnscaled establish the form the rest relies on: no leading zeros, a scale of 0 to 28 and
 * no sign on zero. Trailing fraction zeros are kept for ToString and dropped only in temporary
 * copies when comparing.
 */
#include "runtime/utils/decimal.hpp"

#include <cstddef>
#include <utility>

namespace NuvixUtils {
namespace {

// 2^96 - 1, the largest magnitude of a 96-bit decimal.
constexpr std::string_view kMaxMagnitude = "79228162514264337593543950335";

// A plain range test depends on no locale and accepts any char value, negative ones included.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<Decimal> refuse(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return std::nullopt;
}

// Digits without leading zeros ("0" for none left).
std::string withoutLeadingZeros(std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string("0") : std::string(digits.substr(first));
}

// Needs input without leading zeros: then the longer number is the larger, and at equal length
// text order is numeric order. A value ending in 336 instead of the limit's 335 is refused.
bool exceedsRange(const std::string& magnitude) {
    if (magnitude.size() != kMaxMagnitude.size()) return magnitude.size() > kMaxMagnitude.size();
    return magnitude > kMaxMagnitude;
}

// The magnitude with trailing fraction zeros dropped, and what scale remains.
std::pair<std::string, int> normalized(const std::string& digits, int scale) {
    std::string d = digits;
    // 4990 at scale 3 becomes 499 at scale 2. Stopping at scale 0 protects integer zeros, so 100
    // stays 100.
    while (scale > 0 && d.size() > 1 && d.back() == '0') {
        d.pop_back();
        --scale;
    }
    // Zero keeps its single digit in the loop, so its scale is cleared here; this makes 0.00 equal
    // 0.
    if (d == "0") scale = 0;
    return {d, scale};
}

}  // namespace

std::optional<Decimal> Decimal::Parse(std::string_view text, std::string* error) {
    const std::string quoted = "\"" + std::string(text) + "\"";
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t intStart = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    std::string_view integerDigits = text.substr(intStart, i - intStart);
    std::string_view fractionDigits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        const std::size_t fracStart = i;
        while (i < text.size() && isDigit(text[i])) ++i;
        fractionDigits = text.substr(fracStart, i - fracStart);
    }
    // Both scans stop at the first character they do not know, so "1e5" ends at index 1 of 3 and
    // is refused.
    if (i != text.size() || (integerDigits.empty() && fractionDigits.empty())) {
        return refuse(error, quoted + " is not a decimal number");
    }
    // Counts digits as written, so trailing zeros use up the limit too.
    if (fractionDigits.size() > static_cast<std::size_t>(MaxScale)) {
        return refuse(error, quoted + " has more than 28 fraction digits");
    }
    std::string all(integerDigits);
    all += fractionDigits;
    Decimal value;
    // "0.05" joins to "005" and is stored as 5 at scale 2.
    value._digits = withoutLeadingZeros(all);
    if (value._digits.size() > static_cast<std::size_t>(MaxDigits) || exceedsRange(value._digits)) {
        return refuse(error, quoted + " is beyond the range of a decimal");
    }
    value._scale = static_cast<std::uint8_t>(fractionDigits.size());
    // "-0.00" loses its sign here, which comparison relies on.
    value._negative = negative && !value.IsZero();
    return value;
}

std::optional<Decimal> Decimal::FromUnscaled(std::int64_t unscaled, int scale) {
    if (scale < 0 || scale > MaxScale) return std::nullopt;
    Decimal value;
    // Through the unsigned magnitude, so the most negative value has one too.
    const std::uint64_t magnitude =
        unscaled < 0 ? 0u - static_cast<std::uint64_t>(unscaled) : static_cast<std::uint64_t>(unscaled);
    // The magnitude is at most 2^63, which has 19 digits, so no range test is needed.
    value._digits = std::to_string(magnitude);
    value._scale = static_cast<std::uint8_t>(scale);
    value._negative = unscaled < 0;
    return value;
}

std::string Decimal::ToString() const {
    // Padding a copy leaves the stored digits alone. 5 at scale 3 is padded to "0005", and the
    // point then falls after the first digit: "0.005".
    std::string digits = _digits;
    // At least one digit before the separator.
    if (digits.size() <= _scale) digits.insert(0, _scale + 1 - digits.size(), '0');
    std::string text;
    text.reserve(digits.size() + 2);
    if (_negative) text += '-';
    if (_scale == 0) {
        text += digits;
        return text;
    }
    const std::size_t point = digits.size() - _scale;
    text.append(digits, 0, point);
    text += '.';
    text.append(digits, point, std::string::npos);
    return text;
}

bool operator==(const Decimal& a, const Decimal& b) {
    return a._negative == b._negative && normalized(a._digits, a._scale) == normalized(b._digits, b._scale);
}

}  // namespace NuvixUtils
