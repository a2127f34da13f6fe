#pragma once
// Independent models of what a text should read as through the client's JSON
// reader, for the reader's fuzz target to compare against:
//   - strict JSON, read by nlohmann's parser;
//   - the reader's lenient grammar, written step by step as plainly as it is
//     described (character by character, no fast paths), for valid UTF-8.
// Both apply the reader's value rules: a number with a "." is a double, one
// without a 64-bit integer (0 when it does not fit), a repeated member name
// keeps its first place and takes the last value.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/utils/json_value.hpp"

namespace fuzz {

struct ModelValue {
    // AnyInt / AnyDouble: a number whose exact conversion the model leaves open
    // (exponents without ".", trailing signs); only its kind is checked.
    enum class Kind { None, Bool, Int, AnyInt, Double, AnyDouble, Text, List, Map };

    Kind kind = Kind::None;
    bool boolean = false;
    std::int64_t integer = 0;
    double number = 0.0;
    std::string text;                // UTF-8
    std::vector<ModelValue> items;   // list elements, map member values
    std::vector<std::string> names;  // map member names, parallel to items

    // Stores under `name` with the reader's rule for repeated names.
    void put(std::string name, ModelValue value);
};

// Whether the reader's value is the one the model expects.
bool matches(const NuvixUtils::JsonValue& value, const ModelValue& expected);

struct StrictModel {
    ModelValue value;
    std::size_t depth = 0;  // deepest nesting of objects and arrays
};
// Nothing when the text is not strict JSON (a NUL byte counts as not: nlohmann
// takes it for the end of the text).
std::optional<StrictModel> readStrict(std::string_view text);

struct LenientModel {
    bool parseError = false;
    ModelValue value;  // when no parse error
};
// Nothing when the text is not valid UTF-8: the model works on characters.
std::optional<LenientModel> readLenient(std::string_view text, int maxDepth);

}  // namespace fuzz
