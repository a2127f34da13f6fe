/*
 * Turns a value into one line of JSON by recursion over its kind. AppendCompactJson adds to a
 * string the caller supplies and keeps what is already in it. It calls itself for list items and
 * map values, while keys take the same escaping path as text values. ToCompactJson starts from an
 * empty string, and the stream operator goes through it.
 */
#include "runtime/utils/json_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ostream>
#include <string_view>

#include "platform/serial/json_escape.hpp"

namespace NuvixUtils {
namespace {

// Works in runs: bytes that need no escape are passed over and copied together once an escape or
// the end of the text is reached.
void appendText(std::string& out, std::string_view text) {
    out += '"';
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t plain = 0;  // start of the run not yet written
    // The 3-byte form of a surrogate at i: 1 for a high one, 2 for a low one, 0 for none.
    auto surrogateAt = [&](std::size_t i) {
        // The length is tested before the next two bytes are read, so a text that breaks off after
        // ED is not overrun. A second byte below A0 belongs to an ordinary character up to U+D7FF.
        if (bytes[i] != 0xED || i + 2 >= size || bytes[i + 1] < 0xA0 || bytes[i + 1] > 0xBF ||
            (bytes[i + 2] & 0xC0) != 0x80) {
            return 0;
        }
        return bytes[i + 1] < 0xB0 ? 1 : 2;
    };
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = bytes[i];
        const int kind = c == 0xED ? surrogateAt(i) : 0;
        if (kind == 1 && i + 3 < size && surrogateAt(i + 3) == 2) {
            // Written as two escapes, a high and a low surrogate would read
            // back as one character: they stay as they are.
            i += 5;
            // With the loop's own ++i this passes all six bytes. The start of the run stays put,
            // so they go out with the next plain run.
            continue;
        }
        const bool surrogate = kind != 0;
        if (c >= 0x20 && c != '"' && c != '\\' && !surrogate) continue;
        out.append(text.data() + plain, i - plain);
        if (surrogate) {
            // Joins the low six bits of both following bytes: ED A0 80 gives D000 | 800 | 0 =
            // D800.
            platform::appendJsonEscape(out, 0xD000 | ((bytes[i + 1] & 0x3Fu) << 6) | (bytes[i + 2] & 0x3Fu));
            i += 2;
        } else {
            platform::appendJsonEscape(out, c);
        }
        plain = i + 1;
    }
    out.append(text.data() + plain, size - plain);
    out += '"';
}

void appendDouble(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    const std::string_view digits(buffer, static_cast<std::size_t>(result.ptr - buffer));
    if (digits.find('.') != std::string_view::npos) {
        out += digits;
        return;
    }
    // Without a "." the reader would take the number for an integer.
    const std::size_t exponent = std::min(digits.find('e'), digits.size());
    // The fraction goes in front of the exponent: 5e-324 becomes 5.0e-324. Without an exponent the
    // last part is empty, so 7 becomes 7.0.
    out += digits.substr(0, exponent);
    out += ".0";
    out += digits.substr(exponent);
}

}  // namespace

void AppendCompactJson(std::string& out, const JsonValue& value) {
    switch (value.kind()) {
    case JsonKind::None:
        out += "null";
        break;
    case JsonKind::Bool:
        out += value.asBool() ? "true" : "false";
        break;
    case JsonKind::Int: {
        // The longest 64-bit integer, the lowest one, takes 20 characters with its sign, so the
        // conversion cannot run out of room.
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.asInt());
        out.append(buffer, result.ptr);
        break;
    }
    case JsonKind::Double:
        appendDouble(out, value.asDouble());
        break;
    case JsonKind::Text:
        appendText(out, value.asStringView());
        break;
    case JsonKind::List: {
        out += '[';
        bool first = true;
        for (const JsonValue& item : value.asList()) {
            if (!first) out += ',';
            first = false;
            AppendCompactJson(out, item);
        }
        out += ']';
        break;
    }
    case JsonKind::Map: {
        out += '{';
        bool first = true;
        for (const JsonMember& member : value.asMap()) {
            if (!first) out += ',';
            first = false;
            appendText(out, member.key());
            out += ':';
            AppendCompactJson(out, member.value());
        }
        out += '}';
        break;
    }
    }
}

std::string ToCompactJson(const JsonValue& value) {
    std::string out;
    AppendCompactJson(out, value);
    return out;
}

std::ostream& operator<<(std::ostream& out, const JsonValue& value) { return out << ToCompactJson(value); }

}  // namespace NuvixUtils
