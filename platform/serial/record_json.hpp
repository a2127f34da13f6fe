#pragma once
// The engine's record serializer: a record's serialized fields as compact
// JSON, by name and in declaration order, and back.
//
// A record lists its fields to a visitor, in the order they are written:
//
//     struct PlayerProgress {
//         std::string stepName;
//         int stepCount = 0;
//         template <class V> void visitFields(V& v) {
//             v("stepName", stepName);
//             v("stepCount", stepCount);
//         }
//     };
//
// and may define `void OnBeforeSerialize()` (called before its fields are
// written) and `void OnAfterDeserialize()` (called after they were read);
// the hooks of nested records run too. Field types: bool, the integer types,
// enums (as their integer), float, double, std::string, records,
// std::vector and std::optional (none is null) of any of these.
//
// Writing: floats and doubles in their shortest form that reads back to the
// same bits; a non-finite number as the string "NaN", "Infinity" or
// "-Infinity" (JSON has no such numbers); text that is not valid UTF-8 has
// the offending bytes written as U+FFFD and logs an error.
// Reading: strict JSON only. Members missing from the text keep the field's
// current value, unknown members are ignored, and any error (malformed text,
// a value of the wrong type or out of range) leaves the target untouched.
// Nothing here throws.

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/serial/json_tree.hpp"

namespace platform {

namespace detail {
struct FieldProbe {
    template <class T>
    void operator()(std::string_view, T&) {}
};
}  // namespace detail

template <class T>
concept JsonRecord = std::is_class_v<T> && requires(T& record, detail::FieldProbe& probe) {
    record.visitFields(probe);
};

template <class T>
concept HasOnBeforeSerialize = requires(T& record) {
    record.OnBeforeSerialize();
};

template <class T>
concept HasOnAfterDeserialize = requires(T& record) {
    record.OnAfterDeserialize();
};

struct JsonReadResult {
    bool ok = true;
    std::string error;  // one line, naming the member path where it went wrong
    explicit operator bool() const { return ok; }
};

// Runs the before-serialize hooks on the value itself, as the engine does
// (a serializable dictionary keeps its filled arrays afterwards).
template <class T>
requires(!std::is_const_v<T>) [[nodiscard]] std::string toJson(T& value);

// Leaves the value as it is: records with a before-serialize hook are
// written from a copy on which the hook runs.
template <class T>
[[nodiscard]] std::string toJson(const T& value);

// Reads into a copy of `value` and assigns it only when everything was read.
template <class T>
[[nodiscard]] JsonReadResult fromJsonOverwrite(std::string_view text, T& value);

// A fresh value-initialized T read from the text, or nothing (with the
// reason in `error` when given).
template <class T>
[[nodiscard]] std::optional<T> fromJson(std::string_view text, std::string* error = nullptr);

// ---------------------------------------------------------------------------

namespace detail {

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
inline constexpr bool kIsCharacter =
    std::same_as<T, char> || std::same_as<T, wchar_t> || std::same_as<T, char8_t> ||
    std::same_as<T, char16_t> || std::same_as<T, char32_t>;

template <class T>
concept JsonInteger = std::integral<T> && !std::same_as<T, bool> && !kIsCharacter<T>;

template <class>
inline constexpr bool kUnsupported = false;

void appendString(std::string& out, std::string_view text);
void appendInteger(std::string& out, std::int64_t value);
void appendUnsigned(std::string& out, std::uint64_t value);
void appendFloat(std::string& out, float value);
void appendDouble(std::string& out, double value);

// Collects why and where a read failed; the path is built while unwinding.
class ReadContext {
public:
    bool fail(std::string message);
    bool mismatch(std::string_view expected, const JsonNode& found);
    void atField(std::string_view name);
    void atIndex(std::size_t index);
    std::string describe() const;

private:
    std::string _path;
    std::string _message;
};

bool readSigned(const JsonNode& node, std::int64_t min, std::int64_t max, std::int64_t& value,
                ReadContext& context);
bool readUnsigned(const JsonNode& node, std::uint64_t max, std::uint64_t& value, ReadContext& context);
bool readFloat(const JsonNode& node, float& value, ReadContext& context);
bool readDouble(const JsonNode& node, double& value, ReadContext& context);

// Mutable: hooks may run on the value itself; otherwise the value is only
// read (it may be a const object seen through const_cast) and hooks run on
// copies.
template <bool Mutable, class T>
void writeValue(std::string& out, T& value);

template <bool Mutable>
class FieldWriter {
public:
    explicit FieldWriter(std::string& out) : _out(out) {}

    template <class F>
    void operator()(std::string_view name, F& field) {
        if (!_first) _out += ',';
        _first = false;
        appendString(_out, name);
        _out += ':';
        writeValue<Mutable>(_out, field);
    }

private:
    std::string& _out;
    bool _first = true;
};

template <bool Mutable, class T>
void writeFields(std::string& out, T& record) {
    out += '{';
    FieldWriter<Mutable> writer(out);
    record.visitFields(writer);
    out += '}';
}

template <class I>
void writeInteger(std::string& out, I value) {
    if constexpr (std::is_signed_v<I>) {
        appendInteger(out, static_cast<std::int64_t>(value));
    } else {
        appendUnsigned(out, static_cast<std::uint64_t>(value));
    }
}

template <bool Mutable, class T>
void writeValue(std::string& out, T& value) {
    using U = std::remove_const_t<T>;
    if constexpr (std::same_as<U, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (std::is_enum_v<U>) {
        static_assert(JsonInteger<std::underlying_type_t<U>>,
                      "record JSON: an enum field needs an integer underlying type");
        writeInteger(out, static_cast<std::underlying_type_t<U>>(value));
    } else if constexpr (JsonInteger<U>) {
        writeInteger(out, value);
    } else if constexpr (std::same_as<U, float>) {
        appendFloat(out, value);
    } else if constexpr (std::same_as<U, double>) {
        appendDouble(out, value);
    } else if constexpr (std::same_as<U, std::string>) {
        appendString(out, value);
    } else if constexpr (IsOptional<U>::value) {
        if (value) {
            writeValue<Mutable>(out, *value);
        } else {
            out += "null";
        }
    } else if constexpr (IsVector<U>::value) {
        out += '[';
        bool first = true;
        if constexpr (std::same_as<typename U::value_type, bool>) {
            for (bool element : value) {
                if (!first) out += ',';
                first = false;
                out += element ? "true" : "false";
            }
        } else {
            for (auto& element : value) {
                if (!first) out += ',';
                first = false;
                writeValue<Mutable>(out, element);
            }
        }
        out += ']';
    } else if constexpr (JsonRecord<U>) {
        if constexpr (!HasOnBeforeSerialize<U>) {
            writeFields<Mutable>(out, value);
        } else if constexpr (Mutable) {
            value.OnBeforeSerialize();
            writeFields<true>(out, value);
        } else {
            static_assert(std::copy_constructible<U>,
                          "record JSON: writing a const record with OnBeforeSerialize copies it");
            U copy(value);
            copy.OnBeforeSerialize();
            writeFields<true>(out, copy);
        }
    } else {
        static_assert(kUnsupported<U>, "record JSON: unsupported field type");
    }
}

template <class T>
bool readValue(const JsonNode& node, T& value, ReadContext& context);

class FieldReader {
public:
    FieldReader(const JsonNode& object, ReadContext& context) : _object(object), _context(context) {}

    template <class F>
    void operator()(std::string_view name, F& field) {
        if (!_ok) return;
        const JsonNode* member = _object.member(name);
        if (!member) return;  // absent: the field keeps its value
        if (!readValue(*member, field, _context)) {
            _ok = false;
            _context.atField(name);
        }
    }

    bool ok() const { return _ok; }

private:
    const JsonNode& _object;
    ReadContext& _context;
    bool _ok = true;
};

template <class I>
bool readInteger(const JsonNode& node, I& value, ReadContext& context) {
    if constexpr (std::is_signed_v<I>) {
        std::int64_t wide = 0;
        if (!readSigned(node, std::numeric_limits<I>::min(), std::numeric_limits<I>::max(), wide, context)) {
            return false;
        }
        value = static_cast<I>(wide);
    } else {
        std::uint64_t wide = 0;
        if (!readUnsigned(node, std::numeric_limits<I>::max(), wide, context)) return false;
        value = static_cast<I>(wide);
    }
    return true;
}

template <class T>
bool readValue(const JsonNode& node, T& value, ReadContext& context) {
    if constexpr (std::same_as<T, bool>) {
        if (node.kind != JsonNode::Kind::Bool) return context.mismatch("a boolean", node);
        value = node.boolean;
        return true;
    } else if constexpr (std::is_enum_v<T>) {
        std::underlying_type_t<T> raw{};
        if (!readInteger(node, raw, context)) return false;
        value = static_cast<T>(raw);
        return true;
    } else if constexpr (JsonInteger<T>) {
        return readInteger(node, value, context);
    } else if constexpr (std::same_as<T, float>) {
        return readFloat(node, value, context);
    } else if constexpr (std::same_as<T, double>) {
        return readDouble(node, value, context);
    } else if constexpr (std::same_as<T, std::string>) {
        if (node.kind != JsonNode::Kind::String) return context.mismatch("a string", node);
        value = node.text;
        return true;
    } else if constexpr (IsOptional<T>::value) {
        if (node.kind == JsonNode::Kind::Null) {
            value.reset();
            return true;
        }
        if (!value) value.emplace();
        return readValue(node, *value, context);
    } else if constexpr (IsVector<T>::value) {
        if (node.kind != JsonNode::Kind::Array) return context.mismatch("an array", node);
        using Element = typename T::value_type;
        T elements;
        elements.reserve(node.items.size());
        for (std::size_t i = 0; i < node.items.size(); ++i) {
            Element element{};
            if (!readValue(node.items[i], element, context)) {
                context.atIndex(i);
                return false;
            }
            elements.push_back(std::move(element));
        }
        value = std::move(elements);
        return true;
    } else if constexpr (JsonRecord<T>) {
        if (node.kind != JsonNode::Kind::Object) return context.mismatch("an object", node);
        FieldReader reader(node, context);
        value.visitFields(reader);
        if (!reader.ok()) return false;
        if constexpr (HasOnAfterDeserialize<T>) value.OnAfterDeserialize();
        return true;
    } else {
        static_assert(kUnsupported<T>, "record JSON: unsupported field type");
    }
}

}  // namespace detail

template <class T>
requires(!std::is_const_v<T>) std::string toJson(T& value) {
    std::string out;
    detail::writeValue<true>(out, value);
    return out;
}

template <class T>
std::string toJson(const T& value) {
    std::string out;
    // Only read through this reference; hooks run on copies (see writeValue).
    detail::writeValue<false>(out, const_cast<T&>(value));
    return out;
}

template <class T>
JsonReadResult fromJsonOverwrite(std::string_view text, T& value) {
    std::string error;
    std::optional<JsonNode> tree = parseJsonTree(text, error);
    if (!tree) return {false, "record JSON: " + error};
    T copy(value);
    detail::ReadContext context;
    if (!detail::readValue(*tree, copy, context)) {
        return {false, "record JSON: " + context.describe()};
    }
    value = std::move(copy);
    return {};
}

template <class T>
std::optional<T> fromJson(std::string_view text, std::string* error) {
    std::optional<T> value(std::in_place);
    JsonReadResult result = fromJsonOverwrite(text, *value);
    if (!result) {
        if (error) *error = std::move(result.error);
        return std::nullopt;
    }
    return value;
}

}  // namespace platform
