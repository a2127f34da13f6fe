// The client's JSON reader on arbitrary bytes. A parse error is an expected
// answer; anything else it yields must survive being written as compact JSON
// and read again, must copy and look up consistently, and must agree with the
// models of fuzz/support/json_model.hpp.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/support/json_model.hpp"
#include "runtime/utils/json.hpp"
#include "runtime/utils/json_parser.hpp"
#include "runtime/utils/json_text.hpp"
#include "runtime/utils/json_value.hpp"

namespace {

using NuvixUtils::Json;
using NuvixUtils::JsonParseError;
using NuvixUtils::JsonValue;

[[noreturn]] void fail(const char* what, std::string_view detail) {
    std::fprintf(stderr, "json_reader_fuzz: %s\n%.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

// Every member of a map is found under its own key, and repeated names were merged.
void checkLookups(const JsonValue& value, int depth = 0) {
    if (depth > Json::Parser::MaxDepth) fail("tree deeper than the reader allows", "");
    if (value.isMap()) {
        for (const auto& member : value.asMap()) {
            const JsonValue* found = value.find(member.key());
            if (found != &member.value()) fail("a member is not found under its key", member.key());
            checkLookups(member.value(), depth + 1);
        }
    } else if (value.isList()) {
        for (const JsonValue& item : value.asList()) checkLookups(item, depth + 1);
    }
}

// The reader against the two models: strict JSON must read as what it
// denotes (only nesting beyond the limit may fail), and any valid UTF-8 text
// as the plain step-by-step reading of the lenient grammar says.
void checkAgainstModels(std::string_view text, const JsonValue* value) {
    // nlohmann skips a leading byte order mark; JSON text has none, and to
    // the client's reader U+FEFF is no white space, so such a text is left
    // to the lenient model.
    const bool byteOrderMark = text.starts_with("\xEF\xBB\xBF");
    if (const auto strict = byteOrderMark ? std::nullopt : fuzz::readStrict(text)) {
        const bool tooDeep = strict->depth > static_cast<std::size_t>(Json::Parser::MaxDepth);
        if (value == nullptr && !tooDeep) fail("strict JSON fails to parse", text);
        if (value != nullptr && tooDeep) fail("nesting beyond the limit was read", text);
        if (value != nullptr && !fuzz::matches(*value, strict->value)) {
            fail("strict JSON reads as another value", std::string(text) + "\n" + ToCompactJson(*value));
        }
    }
    if (const auto lenient = fuzz::readLenient(text, Json::Parser::MaxDepth)) {
        if (value == nullptr && !lenient->parseError) fail("a parse error the grammar does not make", text);
        if (value != nullptr && lenient->parseError) fail("no parse error where the grammar makes one", text);
        if (value != nullptr && !fuzz::matches(*value, lenient->value)) {
            fail("text reads as another value than the grammar says",
                 std::string(text) + "\n" + ToCompactJson(*value));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    JsonValue value;
    try {
        value = Json::Deserialize(text);
    } catch (const JsonParseError& error) {
        if (error.offset() > size) fail("parse error offset past the end of the text", error.what());
        checkAgainstModels(text, nullptr);
        return 0;
    }
    checkAgainstModels(text, &value);

    checkLookups(value);
    const JsonValue copy = value;
    if (!(copy == value)) fail("a copy differs from its original", ToCompactJson(value));

    const std::string compact = ToCompactJson(value);
    JsonValue reread;
    try {
        reread = Json::Deserialize(compact);
    } catch (const JsonParseError& error) {
        fail("compact JSON of a parsed value does not parse", compact + "\n" + error.what());
    }
    if (!(reread == value)) {
        fail("compact JSON reads back as another value", compact + "\n" + ToCompactJson(reread));
    }
    if (ToCompactJson(reread) != compact) fail("compact JSON is not stable", compact);
    return 0;
}
