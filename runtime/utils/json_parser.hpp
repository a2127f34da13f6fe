#pragma once
// The JSON reader's machinery behind Json::Deserialize: tokens, the nesting limit and the
// recursive-descent steps over the reader's own copy of the text. The runtime's own; its
// tests reach the parser here.

#include <cstdint>
#include <string_view>

#include "runtime/utils/json.hpp"
#include "runtime/utils/json_value.hpp"

namespace NuvixUtils {

class Json::Parser {
public:
    // NULL is a C macro, hence NULL_.
    enum class TOKEN : std::int32_t {
        NONE = 0,
        CURLY_OPEN = 1,
        CURLY_CLOSE = 2,
        SQUARED_OPEN = 3,
        SQUARED_CLOSE = 4,
        COLON = 5,
        COMMA = 6,
        STRING = 7,
        NUMBER = 8,
        TRUE = 9,
        FALSE = 10,
        NULL_ = 11,
    };

    // Objects and arrays nest at most this deep; deeper text fails to
    // parse instead of exhausting the stack.
    static constexpr int MaxDepth = 512;

    static JsonValue Parse(std::string_view jsonString);
    // True for white space and for each of {}[],:"
    static bool IsWordBreak(char32_t c) noexcept;

    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

private:
    // Forward-only reader over the parser's own copy of the text, in
    // which strings are unescaped in place. Padding after `end` stops
    // every scan, so scans need not check for the end at each step.
    struct Reader {
        char* begin;
        char* pos;
        char* end;
    };
    struct Scratch;  // containers and text under construction

    Parser(std::string_view jsonString, Scratch& scratch);
    ~Parser();  // releases the arena unless the result took it

    detail::JsonNode ParseValue();
    detail::JsonNode ParseByToken(TOKEN token);
    detail::JsonNode ParseObject();
    detail::JsonNode ParseArray();
    detail::JsonNode ParseString();
    detail::JsonNode ParseName(std::uint8_t& guess);
    detail::JsonNode ParseEscapedString(char* start, char* stop);
    detail::JsonNode ParseNumber();
    void EatWhitespace();
    std::string_view NextWord();
    TOKEN NextToken();
    void SkipChar() noexcept;  // one character, if there is one
    char32_t ReadHexEscape();
    void EnterNesting();
    [[noreturn]] void Fail(const char* reason, const char* at) const;

    Reader json;
    detail::JsonArena* _arena;
    Scratch& _scratch;
    int _depth = 0;
};

}  // namespace NuvixUtils
