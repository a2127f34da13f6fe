#pragma once
// A parsed JSON document as the record serializer reads it. Parsing is done
// by nlohmann-json's strict parser; the tree keeps the source text of every
// fractional number so that a float field can be read straight from it
// (going through double first rounds some floats wrongly).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct JsonNode {
    enum class Kind : std::uint8_t { Null, Bool, Integer, Unsigned, Float, String, Array, Object };

    Kind kind = Kind::Null;
    bool boolean = false;
    std::int64_t integer = 0;           // Kind::Integer (negative numbers)
    std::uint64_t unsignedInteger = 0;  // Kind::Unsigned (non-negative numbers)
    double floating = 0.0;              // Kind::Float
    std::string text;                   // Kind::String, or the source text of a Kind::Float
    std::vector<JsonNode> items;        // Kind::Array elements, Kind::Object member values
    std::vector<std::string> names;     // Kind::Object member names, parallel to items

    // The last member of that name, as a duplicated member's last value wins.
    const JsonNode* member(std::string_view name) const;
    std::string_view kindName() const;  // "a string", "an object", ...
};

// Deeper documents are refused: no record nests anywhere near this, and the
// limit keeps hostile input from exhausting the stack.
inline constexpr std::size_t kMaxJsonDepth = 256;

// The whole text must be one JSON value (white space around it is allowed).
// On failure returns nothing and sets `error` to a one-line reason.
std::optional<JsonNode> parseJsonTree(std::string_view text, std::string& error);

}  // namespace platform
