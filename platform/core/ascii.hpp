#pragma once
// ASCII-only character tests for texts in fixed, culture-free formats
// (protocol fields, header names, stored dates).

#include <cstddef>
#include <string_view>

namespace platform {

// Space, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool isAsciiWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr char toAsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (toAsciiLower(a[i]) != toAsciiLower(b[i])) return false;
    }
    return true;
}

}  // namespace platform
