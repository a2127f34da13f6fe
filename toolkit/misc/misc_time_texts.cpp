#include <cmath>
#include <limits>

#include "toolkit/misc/misc.hpp"

namespace toolkit {

namespace {

// Whole seconds of a float, truncated toward zero; NaN counts as 0 and out-of-range values
// are held at the 32-bit limits (converting them unchecked would be undefined).
std::int64_t wholeSeconds(float second) {
    if (std::isnan(second)) {
        return 0;
    }
    constexpr float kLimit = 2147483648.0f;  // 2^31
    if (second >= kLimit) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (second < -kLimit) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(second);
}

// At least two digits, the sign in front ("05", "-05", "125").
void appendTwoDigits(std::string& text, std::int64_t value) {
    if (value < 0) {
        text += '-';
        value = -value;
    }
    if (value < 10) {
        text += '0';
    }
    text += std::to_string(value);
}

}  // namespace

std::string Misc::getTimeInString(float second) {
    const std::int64_t s = wholeSeconds(second);
    std::string text;
    appendTwoDigits(text, s / 60);
    text += ':';
    appendTwoDigits(text, s % 60);
    return text;
}

std::string Misc::getLongTimeInString(float second) {
    const std::int64_t s = wholeSeconds(second);
    const std::int64_t hours = s / 3600;
    std::string text;
    appendTwoDigits(text, hours);
    text += ':';
    appendTwoDigits(text, s / 60 - 60 * hours);
    text += ':';
    appendTwoDigits(text, s % 60);
    return text;
}

}  // namespace toolkit
