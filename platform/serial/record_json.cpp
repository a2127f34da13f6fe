/*
 * Holds the non-template half of the record serializer: appending JSON scalars to a string, and
 * converting tree nodes to numbers with range checks. The writers only append, so a caller can
 * build a whole document in one buffer. The readers change the target value only on success; on
 * failure they leave a message in the ReadContext and return false. Callers then add field names
 * and indexes to the context while they unwind, and describe() joins path and message.
 */
#include "platform/serial/record_json.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "platform/core/console.hpp"
#include "platform/serial/json_escape.hpp"

namespace platform::detail {
namespace {

// Length of the well-formed UTF-8 sequence starting at text[i], or 0.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
    // Past the end this yields 0, which is no continuation byte, so a sequence cut off by the end
    // of the text fails without reading beyond it.
    const auto byte = [&](std::size_t k) -> unsigned {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
    };
    const auto tail = [&](std::size_t k) { return (byte(k) & 0xC0u) == 0x80u; };
    const unsigned lead = byte(0);
    // Starts at C2 because C0 and C1 could only begin overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF) return tail(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned second = byte(1);
        if (lead == 0xE0 && second < 0xA0) return 0;  // overlong
        if (lead == 0xED && second > 0x9F) return 0;  // surrogate
        return tail(1) && tail(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned second = byte(1);
        if (lead == 0xF0 && second < 0x90) return 0;  // overlong
        if (lead == 0xF4 && second > 0x8F) return 0;  // beyond U+10FFFF
        return tail(1) && tail(2) && tail(3) ? 4 : 0;
    }
    return 0;
}

// Must be instantiated with the field's own type: the shortest digits for the float 0.1f are 0.1,
// but widened to double first it would need many more. A whole value such as 2.0 comes out as 2
// and is parsed back as an integer, which is why readFloat and readDouble accept integer nodes.
template <class F>
void appendShortest(std::string& out, F value) {
    if (std::isnan(value)) {
        out += "\"NaN\"";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
        return;
    }
    if (value == 0 && std::signbit(value)) {
        // "-0" would be read as the integer 0 and lose its sign.
        out += "-0.0";
        return;
    }
    // The shortest form of a double takes at most 24 characters, so to_chars cannot run out of
    // room.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Reads back the strings that appendShortest writes for non-finite numbers. The match is exact, so
// "nan" or "+Infinity" is refused, and `value` is then left alone.
bool specialNumber(const JsonNode& node, double& value) {
    if (node.kind != JsonNode::Kind::String) return false;
    if (node.text == "NaN") {
        value = std::numeric_limits<double>::quiet_NaN();
    } else if (node.text == "Infinity") {
        value = std::numeric_limits<double>::infinity();
    } else if (node.text == "-Infinity") {
        value = -std::numeric_limits<double>::infinity();
    } else {
        return false;
    }
    return true;
}

template <class F>
bool readFromSource(const JsonNode& node, F& value) {
    const char* first = node.text.data();
    const char* last = first + node.text.size();
    F parsed{};
    const auto result = std::from_chars(first, last, parsed);
    // The whole text must be used up. A literal outside the range of F also fails here, and the
    // caller decides what to do with it.
    if (result.ec != std::errc{} || result.ptr != last) return false;
    value = parsed;
    return true;
}

}  // namespace

void appendString(std::string& out, std::string_view text) {
    bool replaced = false;
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = utf8SequenceLength(text, i);
            if (length == 0) {
                out += "\xEF\xBF\xBD";
                replaced = true;
                // Steps over one byte only, so that a valid character right after a bad byte is
                // kept. The bytes E2 82 41 give two U+FFFD and then A.
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        if (c < 0x20 || c == '"' || c == '\\') {
            appendJsonEscape(out, c);
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    out += '"';
    // Reported once per text, however many bytes were replaced.
    if (replaced) {
        Console::error(
            "Record JSON: a text is not valid UTF-8; its invalid bytes were written "
            "as U+FFFD.");
    }
}

void appendInteger(std::string& out, std::int64_t value) {
    // The longest 64-bit value, -9223372036854775808, has 20 characters.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendUnsigned(std::string& out, std::uint64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendFloat(std::string& out, float value) { appendShortest(out, value); }

void appendDouble(std::string& out, double value) { appendShortest(out, value); }

bool ReadContext::fail(std::string message) {
    _message = std::move(message);
    return false;
}

bool ReadContext::mismatch(std::string_view expected, const JsonNode& found) {
    return fail("expected " + std::string(expected) + ", found " + std::string(found.kindName()));
}

// Segments go in front because the innermost level reports first. If member count of element 2 in
// items fails, the path grows from count to [2].count to items[2].count. The dot is left out
// before a bracket.
void ReadContext::atField(std::string_view name) {
    std::string segment(name);
    if (!_path.empty() && _path.front() != '[') segment += '.';
    _path.insert(0, segment);
}

void ReadContext::atIndex(std::size_t index) {
    std::string segment = "[" + std::to_string(index) + "]";
    if (!_path.empty() && _path.front() != '[') segment += '.';
    _path.insert(0, segment);
}

std::string ReadContext::describe() const {
    return _path.empty() ? _message : "at '" + _path + "': " + _message;
}

// Range-checks against the limits of the narrower field type, so the caller's cast back to it
// loses nothing. For an 8-bit field 127 passes and 128 fails.
bool readSigned(const JsonNode& node, std::int64_t min, std::int64_t max, std::int64_t& value,
                ReadContext& context) {
    if (node.kind == JsonNode::Kind::Integer) {
        if (node.integer < min || node.integer > max) {
            return context.fail("integer " + std::to_string(node.integer) + " is out of range");
        }
        value = node.integer;
        return true;
    }
    if (node.kind == JsonNode::Kind::Unsigned) {
        // Only the upper bound matters for a non-negative number. `max` must not be negative, or
        // the cast would turn it into a huge limit.
        if (node.unsignedInteger > static_cast<std::uint64_t>(max)) {
            return context.fail("integer " + std::to_string(node.unsignedInteger) + " is out of range");
        }
        value = static_cast<std::int64_t>(node.unsignedInteger);
        return true;
    }
    return context.mismatch("an integer", node);
}

bool readUnsigned(const JsonNode& node, std::uint64_t max, std::uint64_t& value, ReadContext& context) {
    // Numbers written with a minus sign arrive as Kind::Integer, which no unsigned field accepts.
    if (node.kind == JsonNode::Kind::Integer) {
        return context.fail("integer " + std::to_string(node.integer) + " is out of range");
    }
    if (node.kind == JsonNode::Kind::Unsigned) {
        if (node.unsignedInteger > max) {
            return context.fail("integer " + std::to_string(node.unsignedInteger) + " is out of range");
        }
        value = node.unsignedInteger;
        return true;
    }
    return context.mismatch("an integer", node);
}

bool readFloat(const JsonNode& node, float& value, ReadContext& context) {
    // Doubles at or beyond this round to infinity as floats.
    constexpr double kFloatOverflow = 0x1.ffffffp+127;
    double special = 0;
    switch (node.kind) {
    case JsonNode::Kind::Integer:
        // Integers with more digits than a float can hold are rounded, not refused: 16777217
        // becomes 16777216.
        value = static_cast<float>(node.integer);
        return true;
    case JsonNode::Kind::Unsigned:
        value = static_cast<float>(node.unsignedInteger);
        return true;
    case JsonNode::Kind::Float:
        // From the source text: through double some floats round wrongly.
        if (readFromSource(node, value)) return true;
        // Reached when the literal does not fit a float directly. 3.5e38 is above the limit and
        // fails, while 1e-50 is below it and becomes 0. The negated comparison would also refuse a
        // NaN.
        if (!(std::fabs(node.floating) < kFloatOverflow)) {
            return context.fail("number " + node.text + " is out of range for a float");
        }
        value = static_cast<float>(node.floating);  // underflow to a subnormal or zero
        return true;
    default:
        if (specialNumber(node, special)) {
            value = static_cast<float>(special);
            return true;
        }
        return context.mismatch("a number", node);
    }
}

bool readDouble(const JsonNode& node, double& value, ReadContext& context) {
    switch (node.kind) {
    case JsonNode::Kind::Integer:
        value = static_cast<double>(node.integer);
        return true;
    case JsonNode::Kind::Unsigned:
        value = static_cast<double>(node.unsignedInteger);
        return true;
    case JsonNode::Kind::Float:
        // If the literal is out of range for from_chars, as a tiny one can be, the double the
        // parser computed is used instead.
        if (!readFromSource(node, value)) value = node.floating;
        return true;
    default:
        if (specialNumber(node, value)) return true;
        return context.mismatch("a number", node);
    }
}

}  // namespace platform::detail
