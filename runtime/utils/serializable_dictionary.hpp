#pragma once
// A map that survives the engine's record serializer, which cannot store
// maps: just before it is written it copies its entries into the two
// parallel arrays "m_keys" and "m_values"; just after it was read it rebuilds
// the map from them. Stored shape: {"m_keys":[...],"m_values":[...]}.
//
// In memory it is an ordinary map that enumerates in insertion order (a
// replaced value keeps its place), so the stored arrays, and everything built
// from walking the map, come out in the order entries were added.
// References to values stay valid until their entry is removed.

#include <cstddef>
#include <iterator>
#include <list>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/console.hpp"

namespace NuvixUtils {

// The map kept in memory: hashed lookup, insertion-ordered enumeration.
template <class TKey, class TValue>
class InsertionOrderedMap {
public:
    using value_type = std::pair<const TKey, TValue>;
    using iterator = typename std::list<value_type>::iterator;
    using const_iterator = typename std::list<value_type>::const_iterator;

    InsertionOrderedMap() = default;
    InsertionOrderedMap(const InsertionOrderedMap& other) {
        for (const auto& entry : other._entries) emplaceBack(entry.first, entry.second);
    }
    InsertionOrderedMap& operator=(const InsertionOrderedMap& other) {
        if (this != &other) {
            InsertionOrderedMap copy(other);
            swap(copy);
        }
        return *this;
    }
    // Moving a list keeps its iterators valid, so the index moves as it is.
    InsertionOrderedMap(InsertionOrderedMap&&) noexcept = default;
    InsertionOrderedMap& operator=(InsertionOrderedMap&&) noexcept = default;

    void swap(InsertionOrderedMap& other) noexcept {
        _entries.swap(other._entries);
        _index.swap(other._index);
    }

    std::size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }

    iterator find(const TKey& key) {
        auto it = _index.find(key);
        return it == _index.end() ? _entries.end() : it->second;
    }
    const_iterator find(const TKey& key) const {
        auto it = _index.find(key);
        return it == _index.end() ? _entries.cend() : const_iterator(it->second);
    }
    bool contains(const TKey& key) const { return _index.find(key) != _index.end(); }

    // Adds at the end, or returns the existing entry untouched.
    template <class V>
    std::pair<iterator, bool> tryEmplace(const TKey& key, V&& value) {
        if (auto it = _index.find(key); it != _index.end()) return {it->second, false};
        return {emplaceBack(key, std::forward<V>(value)), true};
    }

    template <class V>
    void insertOrAssign(const TKey& key, V&& value) {
        auto [it, added] = tryEmplace(key, std::forward<V>(value));
        if (!added) it->second = std::forward<V>(value);
    }

    TValue& operator[](const TKey& key) { return tryEmplace(key, TValue{}).first->second; }

    bool erase(const TKey& key) {
        auto it = _index.find(key);
        if (it == _index.end()) return false;
        _entries.erase(it->second);
        _index.erase(it);
        return true;
    }

    void clear() {
        _index.clear();
        _entries.clear();
    }

    iterator begin() { return _entries.begin(); }
    iterator end() { return _entries.end(); }
    const_iterator begin() const { return _entries.begin(); }
    const_iterator end() const { return _entries.end(); }

private:
    template <class V>
    iterator emplaceBack(const TKey& key, V&& value) {
        _entries.emplace_back(key, std::forward<V>(value));
        auto last = std::prev(_entries.end());
        _index.emplace(key, last);
        return last;
    }

    std::list<value_type> _entries;
    std::unordered_map<TKey, iterator> _index;
};

template <class TKey = void, class TValue = void, class TValueStorage = void>
class SerializableDictionaryBase;

// The non-generic root of every serializable dictionary.
template <>
class SerializableDictionaryBase<void, void, void> {
public:
    template <class TKey, class TValue>
    using Dictionary = InsertionOrderedMap<TKey, TValue>;

    virtual ~SerializableDictionaryBase() = default;

protected:
    SerializableDictionaryBase() = default;
    SerializableDictionaryBase(const SerializableDictionaryBase&) = default;
    SerializableDictionaryBase(SerializableDictionaryBase&&) = default;
    SerializableDictionaryBase& operator=(const SerializableDictionaryBase&) = default;
    SerializableDictionaryBase& operator=(SerializableDictionaryBase&&) = default;
};

// Values are stored in the arrays as TValueStorage, which subclasses convert
// through SetValue and GetValue.
template <class TKey, class TValue, class TValueStorage>
class SerializableDictionaryBase : public SerializableDictionaryBase<> {
public:
    using Dictionary = SerializableDictionaryBase<>::Dictionary<TKey, TValue>;
    using KeyValuePair = std::pair<TKey, TValue>;
    using iterator = typename Dictionary::iterator;
    using const_iterator = typename Dictionary::const_iterator;

    std::size_t Count() const { return m_dict.size(); }
    bool IsReadOnly() const { return false; }

    // Writing indexer: adds the key (with a default value) when missing.
    TValue& operator[](const TKey& key) { return m_dict[key]; }
    // Reading indexer: a missing key throws std::out_of_range, as a map's at()
    // does; ask ContainsKey or TryGetValue first when the key may be absent.
    const TValue& at(const TKey& key) const {
        auto it = m_dict.find(key);
        if (it == m_dict.end()) throw std::out_of_range(missingKeyMessage(key));
        return it->second;
    }
    TValue& at(const TKey& key) { return const_cast<TValue&>(std::as_const(*this).at(key)); }

    // An existing key is an error: it is logged, the entry keeps its value
    // and false is returned.
    bool Add(const TKey& key, const TValue& value) {
        if (m_dict.tryEmplace(key, value).second) return true;
        platform::Console::error(
            "SerializableDictionary: An item with the same key has already been added. Key: " +
            describeKey(key));
        return false;
    }
    bool Add(const KeyValuePair& item) { return Add(item.first, item.second); }

    bool ContainsKey(const TKey& key) const { return m_dict.contains(key); }
    bool Contains(const KeyValuePair& item) const requires std::equality_comparable<TValue> {
        auto it = m_dict.find(item.first);
        return it != m_dict.end() && it->second == item.second;
    }

    bool Remove(const TKey& key) { return m_dict.erase(key); }
    // Removes the entry only when it holds that value.
    bool Remove(const KeyValuePair& item) requires std::equality_comparable<TValue> {
        return Contains(item) && m_dict.erase(item.first);
    }

    bool TryGetValue(const TKey& key, TValue& value) const {
        auto it = m_dict.find(key);
        if (it == m_dict.end()) {
            value = TValue{};
            return false;
        }
        value = it->second;
        return true;
    }
    // The value in place, or nullptr.
    TValue* Find(const TKey& key) {
        auto it = m_dict.find(key);
        return it == m_dict.end() ? nullptr : &it->second;
    }
    const TValue* Find(const TKey& key) const {
        auto it = m_dict.find(key);
        return it == m_dict.end() ? nullptr : &it->second;
    }

    std::vector<TKey> Keys() const {
        std::vector<TKey> keys;
        keys.reserve(m_dict.size());
        for (const auto& entry : m_dict) keys.push_back(entry.first);
        return keys;
    }
    std::vector<TValue> Values() const {
        std::vector<TValue> values;
        values.reserve(m_dict.size());
        for (const auto& entry : m_dict) values.push_back(entry.second);
        return values;
    }

    void Clear() { m_dict.clear(); }

    // Copies the entries into `array` from `arrayIndex` on, growing it as
    // needed; an index past its end is an error and copies nothing.
    bool CopyTo(std::vector<KeyValuePair>& array, std::size_t arrayIndex) const {
        if (arrayIndex > array.size()) {
            platform::Console::error("SerializableDictionary: CopyTo index " + std::to_string(arrayIndex) +
                                     " is past the end of the array.");
            return false;
        }
        if (array.size() < arrayIndex + m_dict.size()) array.resize(arrayIndex + m_dict.size());
        for (const auto& entry : m_dict) array[arrayIndex++] = KeyValuePair(entry);
        return true;
    }

    iterator begin() { return m_dict.begin(); }
    iterator end() { return m_dict.end(); }
    const_iterator begin() const { return m_dict.begin(); }
    const_iterator end() const { return m_dict.end(); }

    // Engine serializer hooks.
    void OnBeforeSerialize() {
        const std::size_t n = m_dict.size();
        m_keys.emplace(n);
        m_values.emplace(n);
        std::size_t i = 0;
        for (const auto& entry : m_dict) {
            (*m_keys)[i] = entry.first;
            SetValue(*m_values, i, entry.second);
            ++i;
        }
    }

    void OnAfterDeserialize() {
        if (!m_keys || !m_values || m_keys->size() != m_values->size()) return;
        m_dict.clear();
        for (std::size_t i = 0; i < m_keys->size(); ++i) {
            m_dict.insertOrAssign((*m_keys)[i], GetValue(*m_values, i));
        }
        m_keys.reset();
        m_values.reset();
    }

    template <class V>
    void visitFields(V& v) {
        v("m_keys", m_keys);
        v("m_values", m_values);
    }

    // The arrays as they stand: the last snapshot, or none after a read.
    const std::optional<std::vector<TKey>>& StoredKeys() const { return m_keys; }
    const std::optional<std::vector<TValueStorage>>& StoredValues() const { return m_values; }

protected:
    SerializableDictionaryBase() = default;
    SerializableDictionaryBase(const SerializableDictionaryBase&) = default;
    SerializableDictionaryBase(SerializableDictionaryBase&&) = default;
    SerializableDictionaryBase& operator=(const SerializableDictionaryBase&) = default;
    SerializableDictionaryBase& operator=(SerializableDictionaryBase&&) = default;

    virtual void SetValue(std::vector<TValueStorage>& storage, std::size_t i, const TValue& value) = 0;
    virtual TValue GetValue(const std::vector<TValueStorage>& storage, std::size_t i) const = 0;

    Dictionary m_dict;                        // the live content; not serialized
    std::optional<std::vector<TKey>> m_keys;  // none until the first serialization
    std::optional<std::vector<TValueStorage>> m_values;

private:
    static std::string describeKey(const TKey& key) {
        if constexpr (std::is_convertible_v<const TKey&, std::string_view>) {
            return "'" + std::string(std::string_view(key)) + "'";
        } else if constexpr (std::is_arithmetic_v<TKey>) {
            return std::to_string(key);
        } else if constexpr (requires(std::ostream & os) { os << key; }) {
            std::ostringstream text;
            text << key;
            return text.str();
        } else {
            return "(not printable)";
        }
    }

    static std::string missingKeyMessage(const TKey& key) {
        return "SerializableDictionary: The given key " + describeKey(key) +
               " was not present in the dictionary.";
    }
};

template <class TKey, class TValue>
class SerializableDictionary final : public SerializableDictionaryBase<TKey, TValue, TValue> {
public:
    SerializableDictionary() = default;

protected:
    void SetValue(std::vector<TValue>& storage, std::size_t i, const TValue& value) override {
        storage[i] = value;
    }
    TValue GetValue(const std::vector<TValue>& storage, std::size_t i) const override { return storage[i]; }
};

}  // namespace NuvixUtils
