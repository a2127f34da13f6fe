/*
 * Adds decimal amounts as text, digit by digit, so no binary rounding creeps in. addDecimals()
 * parses both texts, pads them to a common scale and width, then adds or subtracts the magnitudes
 * according to their signs and puts the point back. The digit helpers rely on that padding: both
 * operands must have equal length.
 */
#include <algorithm>
#include <optional>
#include <string>

#include "tracker/dashboard/dashboard_store.hpp"

namespace tracker::dashboard {

namespace {

// A decimal text as sign and digits with the point at `scale` digits from the right.
struct Digits {
    // "-4.99" is held as negative, digits "499" and scale 2.
    bool negative = false;
    std::string digits;
    std::size_t scale = 0;
};

// Accepts one leading '-' and one point; a '+', a space or an exponent gives nullopt, as does text
// with no digit or more than 64.
std::optional<Digits> parse(const std::string& text) {
    Digits d;
    std::size_t i = 0;
    if (!text.empty() && text[0] == '-') {
        d.negative = true;
        ++i;
    }
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            d.digits += c;
            if (point) ++d.scale;
        } else {
            return std::nullopt;
        }
    }
    if (d.digits.empty() || d.digits.size() > 64) return std::nullopt;
    return d;
}

// |a| >= |b| for digit strings of equal length.
bool notSmaller(const std::string& a, const std::string& b) { return a >= b; }

std::string add(const std::string& a, const std::string& b) {
    // One digit longer than the operands, to hold a final carry.
    std::string out(a.size() + 1, '0');
    int carry = 0;
    for (std::size_t i = a.size(); i-- > 0;) {
        const int s = (a[i] - '0') + (b[i] - '0') + carry;
        out[i + 1] = static_cast<char>('0' + s % 10);
        carry = s / 10;
    }
    out[0] = static_cast<char>('0' + carry);
    return out;
}

std::string subtract(const std::string& a, const std::string& b) {  // a >= b
    std::string out(a.size(), '0');
    int borrow = 0;
    for (std::size_t i = a.size(); i-- > 0;) {
        // A negative column borrows ten from the next: 0 - 9 gives -9, written as 1 with borrow 1.
        // As a >= b, no borrow is left at the end.
        int s = (a[i] - '0') - (b[i] - '0') - borrow;
        borrow = s < 0 ? 1 : 0;
        out[i] = static_cast<char>('0' + s + 10 * borrow);
    }
    return out;
}

}  // namespace

std::optional<std::string> addDecimals(const std::string& a, const std::string& b) {
    auto x = parse(a);
    auto y = parse(b);
    if (!x || !y) return std::nullopt;
    // For "4.990" + "1.5" the scale is 3, so "15" becomes "1500"; the sum "06490" loses its
    // leading zero and is written as "6.490".
    const std::size_t scale = std::max(x->scale, y->scale);
    x->digits.append(scale - x->scale, '0');
    y->digits.append(scale - y->scale, '0');
    const std::size_t width = std::max(x->digits.size(), y->digits.size());
    const auto padded = [width](const std::string& d) {
        std::string out(width - d.size(), '0');
        out += d;
        return out;
    };
    x->digits = padded(x->digits);
    y->digits = padded(y->digits);

    std::string digits;
    bool negative = false;
    if (x->negative == y->negative) {
        digits = add(x->digits, y->digits);
        negative = x->negative;
    } else if (notSmaller(x->digits, y->digits)) {
        digits = subtract(x->digits, y->digits);
        negative = x->negative;
    } else {
        digits = subtract(y->digits, x->digits);
        negative = y->negative;
    }
    // Leading zeros go, but one digit stays before the point.
    const std::size_t keep = scale + 1;
    std::size_t first = 0;
    while (digits.size() - first > keep && digits[first] == '0') ++first;
    // "-1.5" + "1.5" takes its sign from the first operand, and zero must not print as "-0.0".
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0'; })) negative = false;
    const std::size_t whole = digits.size() - scale;
    std::string text = negative ? "-" : "";
    text.append(digits, first, whole - first);
    if (scale > 0) {
        text += '.';
        text.append(digits, whole, scale);
    }
    return text;
}

}  // namespace tracker::dashboard
