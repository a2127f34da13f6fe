#pragma once
// The client's JSON reader: a lenient single-pass, recursive-descent reader
// of server answers and stored settings.
//
//     try {
//         JsonValue reply = Json::Deserialize(responseText);
//         if (reply.isNone()) { /* nothing readable in the text */ }
//     } catch (const JsonParseError& error) { /* the text broke off mid-value */ }
//
// Lenient: leading, doubled and trailing commas are skipped; numbers without
// a "." are 64-bit integers (0 when they do not convert), with one they are
// doubles; unknown escapes vanish; only the first value is read. Most
// malformed text gives none, and a few kinds fail with JsonParseError: an
// empty text, a text that ends (without white space) where a token is still
// needed, a broken \u escape, nesting deeper than 512 levels and a text
// of 4 GiB or more. Callers tell the two apart.
//
// The text is UTF-8. White space is Unicode white space (U+0009..U+000D,
// U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000). Bytes that are not valid UTF-8 pass through strings
// unchanged. A \u escape of a surrogate pair gives one character; a lone
// surrogate is kept as its 3-byte generalized UTF-8 form.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/utils/json_value.hpp"

namespace NuvixUtils {

class JsonParseError : public std::runtime_error {
public:
    JsonParseError(const std::string& reason, std::size_t offset);
    // Byte offset in the text where reading failed.
    std::size_t offset() const noexcept { return _offset; }

private:
    std::size_t _offset;
};

class Json {
public:
    Json() = delete;

    // None for a missing text; otherwise the first value of the text, or
    // none. Throws JsonParseError (see above).
    static JsonValue Deserialize(std::optional<std::string_view> json);

    // The reader itself (runtime/utils/json_parser.hpp), the runtime's own.
    class Parser;
};

}  // namespace NuvixUtils
