/*
 * Turns a JSON text into a reference value in two independent ways and compares such a value with
 * what the client's reader returned. The strict path feeds nlohmann's parse events to a builder
 * that keeps a stack of open containers; the lenient path decodes the text to characters and walks
 * them once by recursive descent. Both end in a ModelValue tree, where repeated member names are
 * settled by put, and matches walks that tree beside a JsonValue. An empty optional means the
 * model makes no statement about the text, while parseError in a LenientModel is itself the
 * expected outcome.
 */
#include "fuzz/support/json_model.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

namespace fuzz {

// Members a=1, b=2, a=3 end as names a, b with items 3, 2. Both vectors must grow together, since
// matches pairs them by index.
void ModelValue::put(std::string name, ModelValue value) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            items[i] = std::move(value);
            return;
        }
    }
    names.push_back(std::move(name));
    items.push_back(std::move(value));
}

// Recurses through lists and maps. Each case tests the kind before it reads the value, so an
// integer 1 does not match a double 1.0.
bool matches(const NuvixUtils::JsonValue& value, const ModelValue& expected) {
    using Kind = ModelValue::Kind;
    switch (expected.kind) {
    case Kind::None:
        return value.isNone();
    case Kind::Bool:
        return value.isBool() && value.asBool() == expected.boolean;
    case Kind::Int:
        return value.isInt() && value.asInt() == expected.integer;
    case Kind::AnyInt:
        return value.isInt();
    case Kind::Double:
        // Only the sign of a zero may differ (an underflow reads as 0 either way).
        return value.isDouble() && value.asDouble() == expected.number;
    case Kind::AnyDouble:
        return value.isDouble();
    case Kind::Text:
        return value.isString() && value.asStringView() == expected.text;
    case Kind::List: {
        // Comparing the sizes first keeps value[i] in range below.
        if (!value.isList() || value.size() != expected.items.size()) return false;
        for (std::size_t i = 0; i < expected.items.size(); ++i) {
            if (!matches(value[i], expected.items[i])) return false;
        }
        return true;
    }
    case Kind::Map: {
        if (!value.isMap() || value.size() != expected.items.size()) return false;
        std::size_t i = 0;
        for (const auto& member : value.asMap()) {
            // Members are compared by position, so the same members in another order do not match.
            if (member.key() != expected.names[i] || !matches(member.value(), expected.items[i])) {
                return false;
            }
            ++i;
        }
        return true;
    }
    }
    return false;
}

namespace {

// Also the start of every list and map: only the kind is set, and the container is filled
// afterwards.
ModelValue scalar(ModelValue::Kind kind) {
    ModelValue value;
    value.kind = kind;
    return value;
}

ModelValue intValue(std::int64_t integer) {
    ModelValue value = scalar(ModelValue::Kind::Int);
    value.integer = integer;
    return value;
}

ModelValue doubleValue(double number) {
    ModelValue value = scalar(ModelValue::Kind::Double);
    value.number = number;
    return value;
}

// --- strict JSON ------------------------------------------------------------------

class StrictBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return add(scalar(ModelValue::Kind::None)); }
    bool boolean(bool flag) override {
        ModelValue value = scalar(ModelValue::Kind::Bool);
        value.boolean = flag;
        return add(std::move(value));
    }
    bool number_integer(number_integer_t integer) override { return add(intValue(integer)); }
    // The bound is tested before the cast: 9223372036854775807 is kept, 9223372036854775808
    // becomes 0.
    bool number_unsigned(number_unsigned_t integer) override {
        const auto max = static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max());
        return add(intValue(integer <= max ? static_cast<std::int64_t>(integer) : 0));
    }
    // nlohmann also reports integers too large for 64 bits here. 99999999999999999999 and 1e3 hold
    // no point and become AnyInt, while 1.5e3 becomes the double 1500.
    bool number_float(number_float_t number, const string_t& source) override {
        // An exponent without "." makes an integer; its exact conversion is left open.
        if (source.find('.') == std::string::npos) return add(scalar(ModelValue::Kind::AnyInt));
        return add(doubleValue(number));
    }
    bool string(string_t& text) override {
        ModelValue value = scalar(ModelValue::Kind::Text);
        value.text = text;
        return add(std::move(value));
    }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(ModelValue::Kind::Map); }
    // The name waits in the innermost object's slot until add receives the finished value. A
    // nested container pushes a slot of its own, so the outer name survives until that container
    // closes.
    bool key(string_t& name) override {
        _names.back() = name;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(ModelValue::Kind::List); }
    bool end_array() override { return close(); }
    // Returning false makes sax_parse fail, which readStrict turns into an empty result.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

    StrictModel result;

private:
    // Pushes to both stacks. A list gets a name slot too, unused, so that the two tops belong to
    // the same container.
    bool open(ModelValue::Kind kind) {
        _open.push_back(scalar(kind));
        _names.emplace_back();
        // Measured after the push: a bare number leaves 0, {"a":[1]} gives 2.
        result.depth = std::max(result.depth, _open.size());
        return true;
    }
    // The container must leave the stack before add runs, because add stores into whatever is on
    // top. In {"a":[1]} the closed list is put into the map under "a".
    bool close() {
        ModelValue done = std::move(_open.back());
        _open.pop_back();
        _names.pop_back();
        return add(std::move(done));
    }
    bool add(ModelValue value) {
        if (_open.empty()) {
            // With nothing open, this is the value of the whole text.
            result.value = std::move(value);
        } else if (_open.back().kind == ModelValue::Kind::Map) {
            _open.back().put(_names.back(), std::move(value));
        } else {
            _open.back().items.push_back(std::move(value));
        }
        return true;
    }

    std::vector<ModelValue> _open;
    std::vector<std::string> _names;
};

// --- the lenient grammar --------------------------------------------------------

// Strict UTF-8 to characters; nothing when the bytes are not valid UTF-8.
std::optional<std::u32string> decodeUtf8(std::string_view text) {
    std::u32string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            length = 1;
            // 0xC0 and 0xC1 fall through to the refusal: as lead bytes they could only spell
            // characters below 0x80 in two bytes. That is why the overlong test further down
            // covers just lengths 3 and 4.
            c = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
        } else {
            return std::nullopt;
        }
        // Must precede the loop, which reads length - 1 more bytes without a bounds check.
        if (text.size() - i < length) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            if ((byte & 0xC0) != 0x80) return std::nullopt;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            c = (c << 6) | (byte & 0x3F);
        }
        const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
        // The lead byte alone cannot rule these out: E0 80 80 decodes to 0, ED A0 80 to the
        // surrogate 0xD800, and F4 90 80 80 to 0x110000.
        if (overlong || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return std::nullopt;
        out += c;
        i += length;
    }
    return out;
}

// Surrogates are not refused here: they take the three-byte branch, which fromUtf16 relies on for
// unpaired ones.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16 code units to UTF-8: a high surrogate followed by a low one is one
// character; any other surrogate keeps its own 3-byte form.
std::string fromUtf16(const std::u16string& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra increment then
            // skips the low half.
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

// Wider than JSON's four blanks: a vertical tab or a no-break space also separates tokens. 0xFEFF
// is not in the set, so a text that begins with it starts with an unknown word and reads as none.
bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Anything else stays in the word, so "12]" stops after 12 but "12abc" is one number word.
bool isWordBreak(char32_t c) {
    return isWhiteSpace(c) || c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':' ||
           c == '"';
}

bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }

int hexDigit(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

// A number word: "-"? digits gives that integer (0 beyond 64 bits);
// "-"? digits "." digits (either run may be empty, not both), optionally with
// an exponent, gives the nearest double (0 beyond the double range). Every
// other word only fixes the kind, by whether it holds a ".".
ModelValue numberFromWord(const std::u32string& word) {
    const bool hasPoint = word.find(U'.') != std::u32string::npos;
    std::string ascii;
    for (const char32_t c : word) {
        // Past this test every character fits in one byte, so the cast loses nothing.
        if (c >= 0x80) return scalar(hasPoint ? ModelValue::Kind::AnyDouble : ModelValue::Kind::AnyInt);
        ascii += static_cast<char>(c);
    }
    std::size_t i = ascii.empty() || ascii[0] != '-' ? 0 : 1;
    const std::size_t intStart = i;
    while (i < ascii.size() && isDigit(ascii[i])) ++i;
    const std::size_t intDigits = i - intStart;
    if (!hasPoint) {
        // Catches "-", "1e5" and "12-", leaving just digits with an optional minus for strtoll.
        if (intDigits == 0 || i != ascii.size()) return scalar(ModelValue::Kind::AnyInt);
        // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
        // turn a good number into 0.
        errno = 0;
        const long long value = std::strtoll(ascii.c_str(), nullptr, 10);
        return intValue(errno == ERANGE ? 0 : value);
    }
    ++i;  // the point
    // The digit run may have stopped before the point: in "1e2.5" it ends at the e, so the value
    // is left open.
    if (i > ascii.size() || ascii[i - 1] != '.') return scalar(ModelValue::Kind::AnyDouble);
    const std::size_t fractionStart = i;
    while (i < ascii.size() && isDigit(ascii[i])) ++i;
    // "5." and "-.5" pass; "-." has no digit on either side.
    if (intDigits == 0 && i == fractionStart) return scalar(ModelValue::Kind::AnyDouble);
    if (i < ascii.size() && (ascii[i] == 'e' || ascii[i] == 'E')) {
        ++i;
        if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-')) ++i;
        const std::size_t exponentStart = i;
        while (i < ascii.size() && isDigit(ascii[i])) ++i;
        if (i == exponentStart) return scalar(ModelValue::Kind::AnyDouble);
    }
    // Leftovers such as the second point in "1.2.3" leave just the kind.
    if (i != ascii.size()) return scalar(ModelValue::Kind::AnyDouble);
    const double value = std::strtod(ascii.c_str(), nullptr);
    // "1.0e999" overflows to infinity in strtod and becomes 0.
    return doubleValue(std::isfinite(value) ? value : 0.0);
}

struct ParseFailure {};

enum class Token {
    // Stands for the end of the text and for an unknown word. It ends an object or list as none,
    // which is why the word null has its own token.
    None,
    CurlyOpen,
    CurlyClose,
    SquaredOpen,
    SquaredClose,
    Colon,
    Comma,
    String,
    Number,
    True,
    False,
    Null
};

class LenientParser {
public:
    LenientParser(std::u32string text, int maxDepth) : _text(std::move(text)), _maxDepth(maxDepth) {}

    // Stops after one value and ignores what follows, so "1 x" reads as 1.
    ModelValue parseValue() { return parseByToken(nextToken()); }

private:
    bool exhausted() const { return _pos == _text.size(); }
    char32_t peekChar() const {
        if (exhausted()) throw ParseFailure{};
        return _text[_pos];
    }
    char32_t nextChar() {
        if (exhausted()) throw ParseFailure{};
        return _text[_pos++];
    }

    // Called at the end of the text it throws, but blanks that run up to the end are accepted. So
    // "[1" is a parse error, while "[1 " gives Token::None and the list reads as none.
    void eatWhitespace() {
        while (isWhiteSpace(peekChar())) {
            nextChar();
            if (exhausted()) break;
        }
    }

    std::u32string nextWord() {
        std::u32string word;
        while (!exhausted() && !isWordBreak(_text[_pos])) word += _text[_pos++];
        return word;
    }

    // Closing brackets, commas and words are consumed here. Opening brackets, quotes, colons and
    // the first character of a number are left in place, so the caller must step over them or read
    // them.
    Token nextToken() {
        eatWhitespace();
        if (exhausted()) return Token::None;
        switch (peekChar()) {
        case '{':
            return Token::CurlyOpen;
        case '}':
            nextChar();
            return Token::CurlyClose;
        case '[':
            return Token::SquaredOpen;
        case ']':
            nextChar();
            return Token::SquaredClose;
        case ',':
            nextChar();
            return Token::Comma;
        case '"':
            return Token::String;
        case ':':
            return Token::Colon;
        default:
            break;
        }
        if (peekChar() == '-' || isDigit(peekChar())) return Token::Number;
        const std::u32string word = nextWord();
        if (word == U"false") return Token::False;
        if (word == U"true") return Token::True;
        if (word == U"null") return Token::Null;
        return Token::None;
    }

    ModelValue parseByToken(Token token) {
        switch (token) {
        case Token::String:
            return parseString();
        case Token::Number:
            return numberFromWord(nextWord());
        case Token::CurlyOpen:
            return parseObject();
        case Token::SquaredOpen:
            return parseArray();
        case Token::True:
        case Token::False: {
            ModelValue value = scalar(ModelValue::Kind::Bool);
            value.boolean = token == Token::True;
            return value;
        }
        // Covers null, and also stray closers and commas: "[}]" is a list holding one none.
        default:
            return {};
        }
    }

    // Counts open containers, so with a limit of 2 "[[1]]" passes and "[[[" throws.
    void enter() {
        if (++_depth > _maxDepth) throw ParseFailure{};
    }

    ModelValue parseObject() {
        enter();
        ModelValue map = scalar(ModelValue::Kind::Map);
        nextChar();
        for (;;) {
            Token token = nextToken();
            while (token == Token::Comma) token = nextToken();
            if (token == Token::None) break;
            if (token == Token::CurlyClose) {
                --_depth;
                return map;
            }
            // The token is not checked to be a string. In {1a":2} parseString drops the 1 and
            // reads on to the quote, which gives the name "a".
            std::string name = parseString().text;
            // Without a colon the whole object becomes none, and an enclosing container continues
            // from the current position.
            if (nextToken() != Token::Colon) break;
            nextChar();
            map.put(std::move(name), parseValue());
        }
        --_depth;
        return {};
    }

    ModelValue parseArray() {
        enter();
        ModelValue list = scalar(ModelValue::Kind::List);
        nextChar();
        for (;;) {
            Token token = nextToken();
            while (token == Token::Comma) token = nextToken();
            // nextToken leaves a colon unconsumed, so without this exit the loop would append none
            // values forever.
            if (token == Token::None || token == Token::Colon) break;
            if (token == Token::SquaredClose) {
                --_depth;
                return list;
            }
            // Runs of commas were skipped above, so "[,1,,2,]" has two elements.
            list.items.push_back(parseByToken(token));
        }
        --_depth;
        return {};
    }

    ModelValue parseString() {
        nextChar();  // the opening quote, whatever it is
        std::u16string units;
        const auto append = [&](char32_t c) {
            if (c < 0x10000) {
                units += static_cast<char16_t>(c);
            } else {
                // 0x1F600 splits into D83D and DE00.
                units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
                units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            }
        };
        // The end of the text closes the string without an error.
        while (!exhausted()) {
            const char32_t c = nextChar();
            if (c == '"') break;
            if (c != '\\') {
                append(c);
                continue;
            }
            if (exhausted()) break;
            const char32_t escape = nextChar();
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                append(escape);
                break;
            case 'b':
                append(0x08);
                break;
            case 'f':
                append(0x0C);
                break;
            case 'n':
                append(0x0A);
                break;
            case 'r':
                append(0x0D);
                break;
            case 't':
                append(0x09);
                break;
            case 'u': {
                char32_t unit = 0;
                bool hex = true;
                for (int k = 0; k < 4; ++k) {
                    // Fewer than four remaining characters throw at once; a bad digit counts as 0
                    // until all four are read, and then throws.
                    const int digit = hexDigit(nextChar());
                    hex = hex && digit >= 0;
                    unit = unit * 16 + static_cast<char32_t>(std::max(digit, 0));
                }
                if (!hex) throw ParseFailure{};
                units += static_cast<char16_t>(unit);
                break;
            }
            default:
                break;  // dropped with its backslash
            }
        }
        ModelValue value = scalar(ModelValue::Kind::Text);
        value.text = fromUtf16(units);
        return value;
    }

    std::u32string _text;
    std::size_t _pos = 0;
    int _maxDepth;
    int _depth = 0;
};

}  // namespace

std::optional<StrictModel> readStrict(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    StrictBuilder builder;
    // sax_parse also fails on trailing text after the value, unlike the lenient parser.
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder)) return std::nullopt;
    return std::move(builder.result);
}

std::optional<LenientModel> readLenient(std::string_view text, int maxDepth) {
    std::optional<std::u32string> characters = decodeUtf8(text);
    if (!characters) return std::nullopt;
    LenientParser parser(std::move(*characters), maxDepth);
    LenientModel model;
    try {
        // A throw skips the assignment, so value stays none when parseError is set.
        model.value = parser.parseValue();
    } catch (const ParseFailure&) {
        model.parseError = true;
    }
    return model;
}

}  // namespace fuzz
