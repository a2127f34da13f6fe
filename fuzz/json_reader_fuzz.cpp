// The client's JSON reader on arbitrary bytes. A parse error is an expected
// answer; anything else it yields must survive being written as compact JSON
// and read again, and must copy and look up consistently. Text that is strict
// JSON (nlohmann's parser accepts it) must read as the value it denotes under
// the reader's own rules: a number with a "." is a double, one without is a
// 64-bit integer (0 when it does not fit), a repeated name keeps its first
// place and its last value; only nesting deeper than the limit may fail.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/utils/json.hpp"
#include "runtime/utils/json_text.hpp"
#include "runtime/utils/json_value.hpp"

namespace {

using NuvixUtils::Json;
using NuvixUtils::JsonKind;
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

// The value a strict JSON text denotes, built from nlohmann's SAX events.
struct Expected {
    enum class Kind { None, Bool, Int, AnyInt, Double, Text, List, Map } kind = Kind::None;
    bool boolean = false;
    std::int64_t integer = 0;
    double number = 0.0;
    std::string text;
    std::vector<Expected> items;     // list elements, map member values
    std::vector<std::string> names;  // map member names, parallel to items
};

class ExpectedBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return put({}); }
    bool boolean(bool value) override {
        Expected e;
        e.kind = Expected::Kind::Bool;
        e.boolean = value;
        return put(std::move(e));
    }
    bool number_integer(number_integer_t value) override { return putInt(value); }
    bool number_unsigned(number_unsigned_t value) override {
        // Beyond the 64-bit signed range the reader gives 0.
        return putInt(value <= static_cast<number_unsigned_t>(INT64_MAX)
                          ? static_cast<std::int64_t>(value)
                          : 0);
    }
    bool number_float(number_float_t value, const string_t& source) override {
        Expected e;
        if (source.find('.') == std::string::npos) {
            // An exponent without a "." is an integer; exactly which one (or 0)
            // depends on rounding rules strict JSON does not fix.
            e.kind = Expected::Kind::AnyInt;
        } else {
            e.kind = Expected::Kind::Double;
            e.number = value;
        }
        return put(std::move(e));
    }
    bool string(string_t& value) override {
        Expected e;
        e.kind = Expected::Kind::Text;
        e.text = value;
        return put(std::move(e));
    }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(Expected::Kind::Map); }
    bool key(string_t& name) override {
        _keys.back() = name;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Expected::Kind::List); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

    Expected result;
    std::size_t maxDepth = 0;

private:
    bool putInt(std::int64_t value) {
        Expected e;
        e.kind = Expected::Kind::Int;
        e.integer = value;
        return put(std::move(e));
    }
    bool open(Expected::Kind kind) {
        Expected e;
        e.kind = kind;
        _open.push_back(std::move(e));
        _keys.emplace_back();
        maxDepth = std::max(maxDepth, _open.size());
        return true;
    }
    bool close() {
        Expected done = std::move(_open.back());
        _open.pop_back();
        _keys.pop_back();
        return put(std::move(done));
    }
    bool put(Expected value) {
        if (_open.empty()) {
            result = std::move(value);
            return true;
        }
        Expected& parent = _open.back();
        if (parent.kind == Expected::Kind::Map) {
            for (std::size_t i = 0; i < parent.names.size(); ++i) {
                if (parent.names[i] == _keys.back()) {
                    parent.items[i] = std::move(value);
                    return true;
                }
            }
            parent.names.push_back(_keys.back());
        }
        parent.items.push_back(std::move(value));
        return true;
    }

    std::vector<Expected> _open;
    std::vector<std::string> _keys;
};

bool matches(const JsonValue& value, const Expected& expected) {
    switch (expected.kind) {
    case Expected::Kind::None:
        return value.isNone();
    case Expected::Kind::Bool:
        return value.isBool() && value.asBool() == expected.boolean;
    case Expected::Kind::Int:
        return value.isInt() && value.asInt() == expected.integer;
    case Expected::Kind::AnyInt:
        return value.isInt();
    case Expected::Kind::Double:
        // An underflow reads as 0 either way; only the sign of that zero may differ.
        return value.isDouble() && value.asDouble() == expected.number;
    case Expected::Kind::Text:
        return value.isString() && value.asStringView() == expected.text;
    case Expected::Kind::List: {
        if (!value.isList() || value.size() != expected.items.size()) return false;
        for (std::size_t i = 0; i < expected.items.size(); ++i) {
            if (!matches(value[i], expected.items[i])) return false;
        }
        return true;
    }
    case Expected::Kind::Map: {
        if (!value.isMap() || value.size() != expected.items.size()) return false;
        std::size_t i = 0;
        for (const auto& member : value.asMap()) {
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

// Strict JSON reads as what it denotes (`value` null: the reader failed).
void checkAgainstStrictJson(std::string_view text, const JsonValue* value) {
    // nlohmann takes a NUL byte for the end of the text; the reader does not.
    if (text.find('\0') != std::string_view::npos) return;
    ExpectedBuilder builder;
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder)) return;
    const bool tooDeep = builder.maxDepth > static_cast<std::size_t>(Json::Parser::MaxDepth);
    if (value == nullptr) {
        if (!tooDeep) fail("strict JSON fails to parse", text);
        return;
    }
    if (tooDeep) fail("nesting beyond the limit was read", text);
    if (!matches(*value, builder.result)) {
        fail("strict JSON reads as another value", std::string(text) + "\n" + ToCompactJson(*value));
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
        checkAgainstStrictJson(text, nullptr);
        return 0;
    }
    checkAgainstStrictJson(text, &value);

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
