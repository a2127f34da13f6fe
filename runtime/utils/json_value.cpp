/*
 * Builds, copies, compares and frees JSON values whose text, items and members lie packed in an
 * arena. A builder adds up the bytes it expects, creates an arena, fills it through JsonTree and
 * hands it to adoptNode, which returns the one node marked as owner. Nodes inside the tree have
 * owner 0, and destroying the owning value frees all blocks together. Copying clones the whole
 * tree, and a guard frees a half-built arena when an allocation throws.
 */
#include "runtime/utils/json_value.hpp"

#include <algorithm>
#include <bit>
#include <new>
#include <vector>

namespace NuvixUtils {

static_assert(sizeof(JsonValue) == 16, "values are packed into lists by the thousand");
static_assert(sizeof(JsonMember) == 32);
// Added chunks hand out memory from 8 bytes behind the start of their block, so a type that needed
// stricter alignment could not be placed there.
static_assert(alignof(JsonValue) == 8 && alignof(JsonMember) == 8 && alignof(detail::JsonBox) == 8);

namespace {

// Lookups return a reference to this for a missing index or key, so it has to be a lasting object
// and not a temporary.
constinit const JsonValue kNoneValue{};

// An added chunk starts with the pointer to the chunk before it. A fixed 8 keeps the data behind
// it aligned even where pointers take 4 bytes.
constexpr std::size_t kChunkLinkBytes = 8;
constexpr std::size_t kMinChunkBytes = 256;
constexpr std::size_t kMaxChunkBytes = std::size_t{64} << 20;  // growth step cap, not a limit

// Adding 7 and clearing the low three bits turns 13 into 16 and leaves 16 as it is.
std::size_t roundUp8(std::size_t bytes) { return (bytes + 7) & ~std::size_t{7}; }

// The size is tested first because memcmp must not be given a null pointer, even for zero bytes,
// and an empty string_view may hold one.
bool sameBytes(const char* a, const char* b, std::size_t size) {
    return size == 0 || std::memcmp(a, b, size) == 0;
}

// Only non-empty text, lists and maps keep anything in an arena.
bool needsArena(const detail::JsonNode& node) {
    return (node.kind == JsonKind::Text || node.kind == JsonKind::List || node.kind == JsonKind::Map) &&
           node.size > 0;
}

// A power of two lets a mask pick the slot. For a count above the limit, 100 members give
// bit_ceil(200) = 256 slots. Zero means that the map has no index and is scanned.
std::size_t indexSlotsFor(std::size_t count) {
    if (count <= detail::JsonTree::kScannedMapLimit) return 0;
    return std::bit_ceil(count * 2);  // at most half full
}

const detail::JsonNode& nodeIn(const JsonValue& value) { return detail::JsonTree::nodeOf(value); }

// Bytes a deep copy of `node` takes in an arena, without the box.
std::size_t deepSize(const detail::JsonNode& node) {
    // The sum sets the size of the first chunk, so that a copy seldom has to add another. It is an
    // estimate: a map that dropped duplicates can carry a larger index than its present size
    // suggests.
    switch (node.kind) {
    case JsonKind::Text:
        return node.size;
    case JsonKind::List: {
        std::size_t bytes = node.size * sizeof(JsonValue);
        for (std::uint32_t i = 0; i < node.size; ++i) bytes += deepSize(nodeIn(node.items[i]));
        return bytes;
    }
    case JsonKind::Map: {
        std::size_t bytes = indexSlotsFor(node.size) * sizeof(std::uint32_t) + node.size * sizeof(JsonMember);
        for (std::uint32_t i = 0; i < node.size; ++i) {
            bytes += node.members[i].key().size() + deepSize(nodeIn(node.members[i].value()));
        }
        return bytes;
    }
    default:
        return 0;
    }
}

// Kinds must match first, so the integer 1 and the double 1.0 differ. Lists and maps are compared
// position by position, which makes two maps with the same members in another order unequal. A NaN
// is unequal even to itself.
bool equalNodes(const detail::JsonNode& a, const detail::JsonNode& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case JsonKind::None:
        return true;
    case JsonKind::Bool:
        return a.boolean == b.boolean;
    case JsonKind::Int:
        return a.integer == b.integer;
    case JsonKind::Double:
        return a.number == b.number;
    case JsonKind::Text:
        return a.size == b.size && sameBytes(a.text, b.text, a.size);
    case JsonKind::List:
        if (a.size != b.size) return false;
        for (std::uint32_t i = 0; i < a.size; ++i) {
            if (!equalNodes(nodeIn(a.items[i]), nodeIn(b.items[i]))) return false;
        }
        return true;
    case JsonKind::Map:
        if (a.size != b.size) return false;
        for (std::uint32_t i = 0; i < a.size; ++i) {
            if (a.members[i].key() != b.members[i].key()) return false;
            if (!equalNodes(nodeIn(a.members[i].value()), nodeIn(b.members[i].value()))) {
                return false;
            }
        }
        return true;
    }
    return false;
}

// Frees the arena if building fails before it has been handed over.
struct ArenaGuard {
    // Null after release, which turns the destructor into a no-op.
    detail::JsonArena* arena;
    ~ArenaGuard() {
        if (arena) detail::JsonArena::destroy(arena);
    }
    detail::JsonArena* release() { return std::exchange(arena, nullptr); }
};

}  // namespace

namespace detail {

// One allocation holds the arena object and its first chunk right behind it, so a tree that fits
// needs no further block. A request for 300 bytes is rounded up to 304, and a tiny one gets 256.
JsonArena* JsonArena::create(std::size_t firstBytes) {
    constexpr std::size_t header = (sizeof(JsonArena) + 7) & ~std::size_t{7};
    firstBytes = roundUp8(std::max(firstBytes, kMinChunkBytes));
    char* block = static_cast<char*>(::operator new(header + firstBytes));
    JsonArena* arena = new (block) JsonArena();
    arena->_low = block + header;
    arena->_high = arena->_low + firstBytes;
    // The first size is the base from which addChunk doubles.
    arena->_nextChunkBytes = std::min(firstBytes, kMaxChunkBytes);
    return arena;
}

// Frees the added chunks from newest to oldest and the arena's own block last, because the head of
// the chunk list lives in it. The values inside are not destroyed one by one.
void JsonArena::destroy(JsonArena* arena) noexcept {
    void* chunk = arena->_chunks;
    while (chunk) {
        void* next;
        // The link lies in the chunk itself, so it must be read before the chunk is freed.
        std::memcpy(&next, chunk, sizeof next);
        ::operator delete(chunk);
        chunk = next;
    }
    arena->~JsonArena();
    ::operator delete(static_cast<void*>(arena));
}

// Doubles the step up to the cap, but a larger request gets a chunk of its own size. After a first
// chunk of 256 bytes, a request for 1000 makes the step 512 and the chunk 1000 bytes; the next
// step is 1024. What was left of the previous chunk is given up.
void JsonArena::addChunk(std::size_t bytes) {
    _nextChunkBytes = std::min(_nextChunkBytes * 2, kMaxChunkBytes);
    const std::size_t size = std::max(roundUp8(bytes), _nextChunkBytes);
    char* block = static_cast<char*>(::operator new(kChunkLinkBytes + size));
    // The chunk is linked in only after its allocation succeeded, so a throw above leaves a list
    // that destroy can still walk.
    std::memcpy(block, &_chunks, sizeof _chunks);
    _chunks = block;
    _low = block + kChunkLinkBytes;
    _high = _low + size;
}

// Copies the nodes but not what they point to, so their text and children must already live in
// this arena. An empty list takes no arena space. The size is kept in 32 bits, which bounds the
// count.
JsonNode JsonTree::list(JsonArena& arena, const JsonNode* items, std::size_t count) {
    JsonNode node;
    node.kind = JsonKind::List;
    node.items = nullptr;
    if (count == 0) return node;
    auto* out = static_cast<JsonValue*>(arena.allocate(count * sizeof(JsonValue)));
    for (std::size_t i = 0; i < count; ++i) new (out + i) JsonValue(items[i]);
    node.items = out;
    node.size = static_cast<std::uint32_t>(count);
    return node;
}

// A repeated key keeps its first position and takes the last value: a=1, b=2, a=3 becomes a=3,
// b=2. As with lists, keys and values must already point into this arena.
JsonNode JsonTree::map(JsonArena& arena, const JsonMemberNode* members, std::size_t count) {
    JsonNode node;
    node.kind = JsonKind::Map;
    node.members = nullptr;
    if (count == 0) return node;

    // Layout: the index slots (member position + 1, 0 = free), then the members.
    const std::size_t slots = indexSlotsFor(count);
    // Room is taken for the full count, and duplicates leave the tail unused. The slot count is
    // zero or a power of two of at least 2, so the 4-byte slots fill whole groups of 8 bytes and
    // the members behind them stay aligned.
    char* block =
        static_cast<char*>(arena.allocate(slots * sizeof(std::uint32_t) + count * sizeof(JsonMember)));
    auto* index = reinterpret_cast<std::uint32_t*>(block);
    auto* out = reinterpret_cast<JsonMember*>(block + slots * sizeof(std::uint32_t));
    std::uint32_t size = 0;

    if (slots == 0) {
        // Names are nearly always distinct: a bit per hash value seen rules
        // most of them out without a search, 256 bits few false alarms.
        std::uint64_t seen[4] = {};
        for (std::size_t i = 0; i < count; ++i) {
            const JsonMemberNode& m = members[i];
            // The low six bits of the hash choose the bit and the next two the word: hash 0x47 is
            // bit 7 of word 1. A clear bit proves the key new, so j stays at size and the search
            // is skipped. A set bit may be a false alarm, which the search settles.
            const std::uint64_t bit = std::uint64_t{1} << (m.keyHash & 63);
            std::uint64_t& seenWord = seen[(m.keyHash >> 6) & 3];
            std::uint32_t j = size;
            if (seenWord & bit) {
                j = 0;
                while (j < size && !(out[j]._keyHash == m.keyHash && out[j]._keyLength == m.keyLength &&
                                     sameBytes(out[j]._key, m.key, m.keyLength))) {
                    ++j;
                }
            }
            seenWord |= bit;
            if (j < size) {
                out[j]._value._node = m.value;
            } else {
                new (out + size++) JsonMember(m);
            }
        }
    } else {
        // Zero marks a free slot and ends a probe, so the whole index must be cleared before the
        // first insertion.
        std::memset(index, 0, slots * sizeof(std::uint32_t));
        const std::size_t mask = slots - 1;
        for (std::size_t i = 0; i < count; ++i) {
            const JsonMemberNode& m = members[i];
            // Probing starts at the low bits of the hash and moves one slot at a time, wrapping at
            // the end. As the index is at most half full, it meets either the same key or a free
            // slot.
            std::size_t slot = m.keyHash & mask;
            for (;;) {
                const std::uint32_t entry = index[slot];
                if (entry == 0) {
                    index[slot] = size + 1;
                    new (out + size++) JsonMember(m);
                    break;
                }
                JsonMember& existing = out[entry - 1];
                if (existing._keyHash == m.keyHash && existing._keyLength == m.keyLength &&
                    sameBytes(existing._key, m.key, m.keyLength)) {
                    existing._value._node = m.value;
                    break;
                }
                slot = (slot + 1) & mask;
            }
        }
        // Stored as a power: 256 slots become 8. The lookup and copyInto shift it back, and they
        // take 0 to mean that no index lies before the members.
        node.indexBits = static_cast<std::uint8_t>(std::countr_zero(slots));
    }
    node.members = out;
    node.size = size;
    return node;
}

// Takes over the arena in every case: it ends up in the returned handle, or is freed at once when
// the root needs none or the box cannot be allocated.
JsonNode JsonTree::adoptNode(JsonArena* arena, const JsonNode& root) {
    ArenaGuard guard{arena};
    if (!needsArena(root)) {
        JsonNode plain = root;
        plain.owner = 0;
        return plain;  // the guard releases the unused arena
    }
    // The box lies inside the arena it points to, so it needs no release of its own. It keeps the
    // root node beside the arena pointer, and the handle reaches both through one pointer.
    auto* box = new (arena->allocate(sizeof(JsonBox))) JsonBox{arena, JsonValue(root)};
    guard.release();
    JsonNode handle = root;
    handle.box = box;
    handle.owner = 1;
    return handle;
}

JsonValue JsonTree::adopt(JsonArena* arena, const JsonNode& root) {
    return JsonValue(adoptNode(arena, root));
}

// Clones a node and everything below it. Each copied node gets owner 0, because the tree as a
// whole is freed by the handle that adoptNode makes later. If an allocation throws halfway, the
// caller's guard drops the partial copy.
JsonNode JsonTree::copyInto(JsonArena& arena, const JsonNode& node) {
    switch (node.kind) {
    case JsonKind::Text:
        return JsonTree::text(arena, node.text, node.size);
    case JsonKind::List: {
        JsonNode copy = node;
        copy.owner = 0;
        if (node.size == 0) return copy;
        auto* out = static_cast<JsonValue*>(arena.allocate(node.size * sizeof(JsonValue)));
        for (std::uint32_t i = 0; i < node.size; ++i) {
            new (out + i) JsonValue(copyInto(arena, nodeIn(node.items[i])));
        }
        copy.items = out;
        return copy;
    }
    case JsonKind::Map: {
        // Keys are unique already; copy the index as it is.
        JsonNode copy = node;
        copy.owner = 0;
        if (node.size == 0) return copy;
        // Read from the stored bits and not worked out from the size. Dropped duplicates may have
        // left a larger index, and the slot positions are valid only for the mask they were built
        // with.
        const std::size_t slots = node.indexBits ? std::size_t{1} << node.indexBits : 0;
        const std::size_t indexBytes = slots * sizeof(std::uint32_t);
        char* block = static_cast<char*>(arena.allocate(indexBytes + node.size * sizeof(JsonMember)));
        if (slots) {
            // Slots hold member positions and not addresses, so their bytes stay correct in the
            // new block as long as the members keep their order.
            std::memcpy(block, reinterpret_cast<const char*>(node.members) - indexBytes, indexBytes);
        }
        auto* out = reinterpret_cast<JsonMember*>(block + indexBytes);
        for (std::uint32_t i = 0; i < node.size; ++i) {
            const JsonMember& source = node.members[i];
            const std::string_view key = source.key();
            const JsonNode keyText = JsonTree::text(arena, key.data(), key.size());
            const JsonNode value = copyInto(arena, nodeIn(source.value()));
            const JsonMemberNode member{keyText.text, static_cast<std::uint32_t>(key.size()),
                                        JsonTree::hashKey(key.data(), key.size()), value};
            new (out + i) JsonMember(member);
        }
        copy.members = out;
        return copy;
    }
    default: {
        JsonNode copy = node;
        copy.owner = 0;
        return copy;
    }
    }
}

// Scalars and empty text, lists and maps are copied without any allocation. For the rest, the box
// is counted in so that it can share the first chunk.
JsonNode JsonTree::copyOut(const JsonNode& source) {
    if (!needsArena(source)) {
        JsonNode plain = source;
        plain.owner = 0;
        return plain;
    }
    JsonArena* arena = JsonArena::create(deepSize(source) + sizeof(JsonBox));
    JsonNode root;
    {
        ArenaGuard guard{arena};
        root = copyInto(*arena, source);
        // adoptNode frees the arena itself if it fails, so this guard must let go first, or the
        // arena would be freed twice.
        guard.release();
    }
    return adoptNode(arena, root);
}

}  // namespace detail

using detail::JsonArena;
using detail::JsonMemberNode;
using detail::JsonNode;
using detail::JsonTree;

JsonValue::JsonValue(bool value) noexcept {
    _node.boolean = value;
    _node.kind = JsonKind::Bool;
}

JsonValue::JsonValue(IntTag, std::int64_t value) noexcept {
    _node.integer = value;
    _node.kind = JsonKind::Int;
}

JsonValue::JsonValue(double value) noexcept {
    _node.number = value;
    _node.kind = JsonKind::Double;
}

JsonValue::JsonValue(std::string_view text) {
    if (text.empty()) {
        // Empty text needs no arena, and the literal lasts as long as the program.
        _node.text = "";
        _node.kind = JsonKind::Text;
        return;
    }
    JsonArena* arena = JsonArena::create(text.size() + sizeof(detail::JsonBox));
    JsonNode root;
    {
        ArenaGuard guard{arena};
        root = JsonTree::text(*arena, text.data(), text.size());
        guard.release();
    }
    _node = JsonTree::adoptNode(arena, root);
}

JsonValue JsonValue::List(std::initializer_list<JsonValue> items) {
    return List(std::span<const JsonValue>(items.begin(), items.size()));
}

// Measures all items before it creates the arena, then clones them into it, so the new list does
// not depend on the trees the items came from.
JsonValue JsonValue::List(std::span<const JsonValue> items) {
    std::size_t bytes = items.size() * sizeof(JsonValue) + sizeof(detail::JsonBox);
    for (const JsonValue& item : items) bytes += deepSize(item.node());
    JsonArena* arena = JsonArena::create(bytes);
    JsonNode root;
    {
        // The guard covers the temporary vector too, whose reserve can throw once the arena
        // exists.
        ArenaGuard guard{arena};
        std::vector<JsonNode> nodes;
        nodes.reserve(items.size());
        for (const JsonValue& item : items) {
            nodes.push_back(JsonTree::copyInto(*arena, item.node()));
        }
        root = JsonTree::list(*arena, nodes.data(), nodes.size());
        guard.release();
    }
    return JsonTree::adopt(arena, root);
}

namespace {

// Serves both Map overloads, as it asks of a key only data() and size(). Duplicate keys are
// counted in the size and copied, and then map() merges them.
template <class Members>
JsonValue buildMap(const Members& members) {
    std::size_t bytes = indexSlotsFor(members.size()) * sizeof(std::uint32_t) +
                        members.size() * sizeof(JsonMember) + sizeof(detail::JsonBox);
    for (const auto& [key, value] : members) bytes += key.size() + deepSize(nodeIn(value));
    JsonArena* arena = JsonArena::create(bytes);
    JsonNode root;
    {
        ArenaGuard guard{arena};
        std::vector<JsonMemberNode> nodes;
        nodes.reserve(members.size());
        for (const auto& [key, value] : members) {
            const JsonNode keyText = JsonTree::text(*arena, key.data(), key.size());
            nodes.push_back({keyText.text, static_cast<std::uint32_t>(key.size()),
                             JsonTree::hashKey(key.data(), key.size()),
                             JsonTree::copyInto(*arena, nodeIn(value))});
        }
        root = JsonTree::map(*arena, nodes.data(), nodes.size());
        guard.release();
    }
    return JsonTree::adopt(arena, root);
}

}  // namespace

JsonValue JsonValue::Map(std::initializer_list<std::pair<std::string_view, JsonValue>> members) {
    return buildMap(members);
}

JsonValue JsonValue::Map(std::span<const std::pair<std::string, JsonValue>> members) {
    return buildMap(members);
}

JsonValue::JsonValue(const JsonValue& other) : _node(JsonTree::copyOut(other.node())) {}

// An owning source gives up its arena and becomes none, so the arena is freed only once. A source
// that is an inner node is cloned instead and keeps its value, since the tree around it still owns
// the data.
JsonValue::JsonValue(JsonValue&& other) noexcept : _node(other._node) {
    if (_node.owner) {
        other._node = JsonNode{};
    } else if (needsArena(_node)) {
        // An inner node of some tree: never alias that tree.
        _node = JsonTree::copyOut(_node);
    }
}

// The copy is complete before this value changes, so a failed allocation leaves it as it was. The
// old tree goes only afterwards, together with `copy`, which makes it possible to assign a value
// from an item of its own tree.
JsonValue& JsonValue::operator=(const JsonValue& other) {
    if (this != &other) {
        JsonValue copy(other);
        std::swap(_node, copy._node);
    }
    return *this;
}

JsonValue& JsonValue::operator=(JsonValue&& other) noexcept {
    if (this != &other) {
        // An item of this value's own tree has owner 0 and is cloned here, before the swap lets
        // the old tree go.
        JsonValue taken(std::move(other));
        std::swap(_node, taken._node);
    }
    return *this;
}

JsonValue::~JsonValue() {
    // Scalars and inner nodes have owner 0 and free nothing.
    if (_node.owner) JsonArena::destroy(_node.box->arena);
}

bool operator==(const JsonValue& a, const JsonValue& b) noexcept { return equalNodes(a.node(), b.node()); }

// An index past the end gives none. A negative number converted to size_t becomes huge and ends
// the same way.
const JsonValue& JsonList::operator[](std::size_t index) const noexcept {
    return index < _size ? _items[index] : kNoneValue;
}

// Returns null for a missing key. The pointer leads into the tree and is valid only as long as
// that tree lives.
const JsonValue* JsonMap::find(std::string_view key) const noexcept {
    // Without an index the members are scanned in order, and the key is not hashed. Comparing
    // lengths first avoids most byte comparisons.
    if (_indexBits == 0) {
        for (std::uint32_t i = 0; i < _size; ++i) {
            const JsonMember& m = _members[i];
            if (m._keyLength == key.size() && sameBytes(m._key, key.data(), key.size())) {
                return &m._value;
            }
        }
        return nullptr;
    }
    const std::size_t slots = std::size_t{1} << _indexBits;
    // map() placed the index directly before the members: with 8 bits, 256 slots begin 1024 bytes
    // in front of the first member.
    const auto* index = reinterpret_cast<const std::uint32_t*>(_members) - slots;
    const std::uint32_t hash = JsonTree::hashKey(key.data(), key.size());
    // Follows the same path as the insertion in map(), so a free slot proves the key absent: it
    // would have been stored there. The half-empty index guarantees that such a slot comes.
    for (std::size_t slot = hash & (slots - 1);; slot = (slot + 1) & (slots - 1)) {
        const std::uint32_t entry = index[slot];
        if (entry == 0) return nullptr;
        const JsonMember& m = _members[entry - 1];
        if (m._keyHash == hash && m._keyLength == key.size() && sameBytes(m._key, key.data(), key.size())) {
            return &m._value;
        }
    }
}

// A missing key and a member whose value is none look the same here; find() tells them apart.
const JsonValue& JsonMap::operator[](std::string_view key) const noexcept {
    const JsonValue* value = find(key);
    return value ? *value : kNoneValue;
}

}  // namespace NuvixUtils
