#pragma once
// What the JSON reader yields: none, an ordered map from text to value, a
// list, text (UTF-8), a 64-bit integer, a double or a bool.
//
//     JsonValue reply = Json::Deserialize(text);
//     std::string playerId = reply["playerId"].asString();
//     if (const JsonValue* settings = reply.find("settings")) { ... }
//     for (const JsonMember& member : reply.asMap()) { member.key(); member.value(); }
//
// A value is a 16-byte handle. A parsed tree lives in one arena owned by the
// value at its root, so reading allocates almost nothing and a whole tree is
// released at once. Inner values are reached by const reference only; a
// reference or pointer into a tree stays valid as long as its root lives,
// also when the root is moved. Copying any value, an inner one too, makes an
// independent deep copy that owns its own tree.
//
// Maps keep their members in the order of first appearance; a repeated name
// keeps its first position and takes the last value. Small maps are scanned,
// larger ones carry a hash index.
//
// Accessors never throw: asking a value for a kind it is not yields the
// fallback, an empty map or list, or the none value.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace NuvixUtils {

enum class JsonKind : std::uint8_t { None, Map, List, Text, Int, Double, Bool };

class JsonValue;
class JsonMember;
class JsonList;
class JsonMap;

namespace detail {

class JsonArena;
struct JsonBox;

// The raw form of a value, as it sits in a tree.
struct JsonNode {
    union {
        std::int64_t integer = 0;
        double number;
        bool boolean;
        const char* text;
        const JsonValue* items;
        const JsonMember* members;
        const JsonBox* box;  // owner: the tree's arena and its root
    };
    std::uint32_t size = 0;  // text bytes, list elements or map members
    JsonKind kind = JsonKind::None;
    std::uint8_t owner = 0;      // 1 when this handle owns the arena behind `box`
    std::uint8_t indexBits = 0;  // maps: log2 of the hash index's slot count, 0 = none
    std::uint8_t spare = 0;
};

// A map member under construction.
struct JsonMemberNode {
    const char* key;
    std::uint32_t keyLength;
    std::uint32_t keyHash;
    JsonNode value;
};

class JsonTree;

}  // namespace detail

// A list's elements, in text order; valid while the value it came from lives.
class JsonList {
public:
    constexpr JsonList() noexcept = default;

    const JsonValue* begin() const noexcept { return _items; }
    const JsonValue* end() const noexcept;
    std::size_t size() const noexcept { return _size; }
    bool empty() const noexcept { return _size == 0; }
    // The none value when `index` is out of range.
    const JsonValue& operator[](std::size_t index) const noexcept;

private:
    friend class JsonValue;
    constexpr JsonList(const JsonValue* items, std::size_t size) noexcept : _items(items), _size(size) {}

    const JsonValue* _items = nullptr;
    std::size_t _size = 0;
};

// A map's members, in order of first appearance; valid while the value it
// came from lives.
class JsonMap {
public:
    constexpr JsonMap() noexcept = default;

    const JsonMember* begin() const noexcept { return _members; }
    const JsonMember* end() const noexcept;
    std::size_t size() const noexcept { return _size; }
    bool empty() const noexcept { return _size == 0; }
    // Null when there is no member of that name.
    const JsonValue* find(std::string_view key) const noexcept;
    bool contains(std::string_view key) const noexcept { return find(key) != nullptr; }
    // The none value when there is no member of that name.
    const JsonValue& operator[](std::string_view key) const noexcept;

private:
    friend class JsonValue;
    constexpr JsonMap(const JsonMember* members, std::uint32_t size, std::uint8_t indexBits) noexcept
        : _members(members), _size(size), _indexBits(indexBits) {}

    const JsonMember* _members = nullptr;
    std::uint32_t _size = 0;
    std::uint8_t _indexBits = 0;
};

class JsonValue {
public:
    constexpr JsonValue() noexcept = default;
    constexpr JsonValue(std::nullptr_t) noexcept {}
    JsonValue(bool value) noexcept;
    template <std::integral T>
    requires(!std::same_as<T, bool>) JsonValue(T value)
    noexcept : JsonValue(IntTag{}, static_cast<std::int64_t>(value)) {}
    JsonValue(double value) noexcept;
    JsonValue(std::string_view text);
    JsonValue(const char* text) : JsonValue(std::string_view(text)) {}
    JsonValue(const std::string& text) : JsonValue(std::string_view(text)) {}

    // Elements are copied in.
    static JsonValue List(std::initializer_list<JsonValue> items);
    static JsonValue List(std::span<const JsonValue> items);
    // Members are copied in; a repeated name keeps its first position and
    // takes the last value, as in parsed text.
    static JsonValue Map(std::initializer_list<std::pair<std::string_view, JsonValue>> members);
    static JsonValue Map(std::span<const std::pair<std::string, JsonValue>> members);

    JsonValue(const JsonValue& other);
    JsonValue(JsonValue&& other) noexcept;
    JsonValue& operator=(const JsonValue& other);
    JsonValue& operator=(JsonValue&& other) noexcept;
    ~JsonValue();

    JsonKind kind() const noexcept { return _node.kind; }
    bool isNone() const noexcept { return _node.kind == JsonKind::None; }
    bool isMap() const noexcept { return _node.kind == JsonKind::Map; }
    bool isList() const noexcept { return _node.kind == JsonKind::List; }
    bool isString() const noexcept { return _node.kind == JsonKind::Text; }
    bool isInt() const noexcept { return _node.kind == JsonKind::Int; }
    bool isDouble() const noexcept { return _node.kind == JsonKind::Double; }
    bool isBool() const noexcept { return _node.kind == JsonKind::Bool; }

    // Each gives the fallback when the value is of another kind.
    std::int64_t asInt(std::int64_t fallback = 0) const noexcept;
    double asDouble(double fallback = 0.0) const noexcept;
    // An integer or a double, as a double.
    double asNumber(double fallback = 0.0) const noexcept;
    bool asBool(bool fallback = false) const noexcept;
    std::string asString(std::string_view fallback = {}) const;
    std::string_view asStringView(std::string_view fallback = {}) const noexcept;
    // Empty when the value is not a map (a list).
    JsonMap asMap() const noexcept;
    JsonList asList() const noexcept;

    // A map's member; null when this is no map or has no such member.
    const JsonValue* find(std::string_view key) const noexcept { return asMap().find(key); }
    // The none value when missing, so lookups chain: v["a"]["b"].asInt().
    const JsonValue& operator[](std::string_view key) const noexcept { return asMap()[key]; }
    const JsonValue& operator[](std::size_t index) const noexcept { return asList()[index]; }
    // Members of a map, elements of a list, bytes of a text; 0 otherwise.
    std::size_t size() const noexcept { return _node.kind >= JsonKind::Int ? 0 : node().size; }

    // Deep equality; maps compare member by member in order, numbers of
    // different kinds (1 and 1.0) are different values.
    friend bool operator==(const JsonValue& a, const JsonValue& b) noexcept;

private:
    friend class detail::JsonTree;
    friend class JsonMap;
    friend class JsonMember;
    struct IntTag {};
    JsonValue(IntTag, std::int64_t value) noexcept;
    explicit JsonValue(const detail::JsonNode& node) noexcept : _node(node) {}

    // The node that holds the value: an owner's root sits in its box.
    const detail::JsonNode& node() const noexcept;

    detail::JsonNode _node;
};

class JsonMember {
public:
    std::string_view key() const noexcept { return {_key, _keyLength}; }
    const JsonValue& value() const noexcept { return _value; }

private:
    friend class detail::JsonTree;
    friend class JsonMap;
    JsonMember(const detail::JsonMemberNode& node) noexcept
        : _key(node.key), _keyLength(node.keyLength), _keyHash(node.keyHash), _value(node.value) {}

    const char* _key;
    std::uint32_t _keyLength;
    std::uint32_t _keyHash;
    JsonValue _value;
};

namespace detail {

// A bump allocator in chunks, released as a whole. Nodes grow from the
// bottom of a chunk and text bytes from its top, so neither pads the other.
class JsonArena {
public:
    // The arena lives in its first chunk, which has room for `firstBytes`.
    static JsonArena* create(std::size_t firstBytes);
    static void destroy(JsonArena* arena) noexcept;

    JsonArena(const JsonArena&) = delete;
    JsonArena& operator=(const JsonArena&) = delete;

    // `bytes` is a multiple of 8; the result is 8-byte aligned.
    void* allocate(std::size_t bytes) {
        if (bytes > static_cast<std::size_t>(_high - _low)) addChunk(bytes);
        void* result = _low;
        _low += bytes;
        return result;
    }
    char* allocateText(std::size_t bytes) {
        if (bytes > static_cast<std::size_t>(_high - _low)) addChunk(bytes);
        _high -= bytes;
        return _high;
    }

private:
    JsonArena() = default;
    ~JsonArena() = default;
    void addChunk(std::size_t bytes);

    char* _low = nullptr;
    char* _high = nullptr;
    void* _chunks = nullptr;  // further chunks, each starting with a link to the next
    std::size_t _nextChunkBytes = 0;
};

// What an owning handle points at.
struct JsonBox {
    JsonArena* arena;
    JsonValue root;
};

// Tree building, shared by the reader and the value's own constructors.
class JsonTree {
public:
    static constexpr std::size_t kScannedMapLimit = 16;  // larger maps get a hash index

    static std::uint32_t hashKey(const char* data, std::size_t size) noexcept;
    // Text of more than 4 GiB is refused with std::length_error.
    static JsonNode text(JsonArena& arena, const char* data, std::size_t size);
    static JsonNode list(JsonArena& arena, const JsonNode* items, std::size_t count);
    // Merges repeated names: first position, last value.
    static JsonNode map(JsonArena& arena, const JsonMemberNode* members, std::size_t count);
    // A handle that owns `arena` with `root` in it. A root that needs no
    // arena (a scalar, empty text, an empty list or map) releases it. The
    // arena is taken in every case, also when this throws.
    static JsonValue adopt(JsonArena* arena, const JsonNode& root);
    static JsonNode adoptNode(JsonArena* arena, const JsonNode& root);
    // A deep copy that owns its own arena (or a plain scalar).
    static JsonNode copyOut(const JsonNode& source);
    // A deep copy of `node` in `arena`.
    static JsonNode copyInto(JsonArena& arena, const JsonNode& node);
    static const JsonNode& nodeOf(const JsonValue& value) noexcept { return value.node(); }
};

// Most keys and many texts are short: copies and hashes of up to 16 bytes
// use a few fixed-size moves instead of a call.
inline void copyBytes(char* to, const char* from, std::size_t size) noexcept {
    if (size >= 8 && size <= 16) {
        std::uint64_t head;
        std::uint64_t tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + size - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + size - 8, &tail, 8);
    } else if (size >= 4 && size < 8) {
        std::uint32_t head;
        std::uint32_t tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + size - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + size - 4, &tail, 4);
    } else if (size < 4) {
        for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
    } else {
        std::memcpy(to, from, size);
    }
}

inline std::uint32_t JsonTree::hashKey(const char* data, std::size_t size) noexcept {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = size * kMultiplier;
    std::uint64_t word = 0;
    if (size >= 8) {
        const char* const last = data + size - 8;
        for (; data < last; data += 8) {
            std::memcpy(&word, data, 8);
            h = (h ^ word) * kMultiplier;
            h ^= h >> 29;
        }
        std::memcpy(&word, last, 8);  // may overlap the last full word
    } else if (size >= 4) {
        std::uint32_t head;
        std::uint32_t tail;
        std::memcpy(&head, data, 4);
        std::memcpy(&tail, data + size - 4, 4);
        word = (std::uint64_t{head} << 32) | tail;
    } else if (size > 0) {
        word = (std::uint64_t{static_cast<unsigned char>(data[0])} << 16) |
               (std::uint64_t{static_cast<unsigned char>(data[size / 2])} << 8) |
               static_cast<unsigned char>(data[size - 1]);
    }
    h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
    h *= 0x94D049BB133111EBull;
    return static_cast<std::uint32_t>(h >> 32);
}

inline JsonNode JsonTree::text(JsonArena& arena, const char* data, std::size_t size) {
    JsonNode node;
    node.kind = JsonKind::Text;
    if (size == 0) {
        node.text = "";
        return node;
    }
    if (size > UINT32_MAX) throw std::length_error("JSON text longer than 4 GiB");
    char* copy = arena.allocateText(size);
    copyBytes(copy, data, size);
    node.text = copy;
    node.size = static_cast<std::uint32_t>(size);
    return node;
}

}  // namespace detail

inline const detail::JsonNode& JsonValue::node() const noexcept {
    return _node.owner ? _node.box->root._node : _node;
}

inline const JsonValue* JsonList::end() const noexcept { return _items + _size; }
inline const JsonMember* JsonMap::end() const noexcept { return _members + _size; }

inline std::int64_t JsonValue::asInt(std::int64_t fallback) const noexcept {
    return _node.kind == JsonKind::Int ? _node.integer : fallback;
}
inline double JsonValue::asDouble(double fallback) const noexcept {
    return _node.kind == JsonKind::Double ? _node.number : fallback;
}
inline double JsonValue::asNumber(double fallback) const noexcept {
    if (_node.kind == JsonKind::Double) return _node.number;
    return _node.kind == JsonKind::Int ? static_cast<double>(_node.integer) : fallback;
}
inline bool JsonValue::asBool(bool fallback) const noexcept {
    return _node.kind == JsonKind::Bool ? _node.boolean : fallback;
}
inline std::string_view JsonValue::asStringView(std::string_view fallback) const noexcept {
    if (_node.kind != JsonKind::Text) return fallback;
    const detail::JsonNode& n = node();
    return {n.text, n.size};
}
inline std::string JsonValue::asString(std::string_view fallback) const {
    return std::string(asStringView(fallback));
}
inline JsonMap JsonValue::asMap() const noexcept {
    if (_node.kind != JsonKind::Map) return {};
    const detail::JsonNode& n = node();
    return {n.members, n.size, n.indexBits};
}
inline JsonList JsonValue::asList() const noexcept {
    if (_node.kind != JsonKind::List) return {};
    const detail::JsonNode& n = node();
    return {n.items, n.size};
}

}  // namespace NuvixUtils
