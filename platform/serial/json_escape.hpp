#pragma once
// The escapes of a JSON string, for every writer of JSON text.

#include <string>

namespace platform {

// Appends the escape of one character or UTF-16 unit: the two-character form
// where JSON has one (\" \\ \b \f \n \r \t), \uXXXX for anything else.
inline void appendJsonEscape(std::string& out, unsigned unit) {
    switch (unit) {
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    case '\b':
        out += "\\b";
        return;
    case '\f':
        out += "\\f";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        break;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    const char escape[] = {'\\',
                           'u',
                           kHex[(unit >> 12) & 0xF],
                           kHex[(unit >> 8) & 0xF],
                           kHex[(unit >> 4) & 0xF],
                           kHex[unit & 0xF]};
    out.append(escape, sizeof escape);
}

}  // namespace platform
