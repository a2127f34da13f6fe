/*
 * Holds typed values in one ordered map. The getters share a lookup that checks the stored type,
 * and the setters share one insert-or-replace, so a key has a single value whose kind is that of
 * its last write.
 */
#include "platform/prefs/memory_preference_store.hpp"

#include <utility>

namespace platform {

template <class T>
const T* MemoryPreferenceStore::find(std::string_view key) const {
    // The map's transparent comparison looks up a string_view without building a string.
    auto it = _values.find(key);
    // get_if gives null for another kind, so a missing key and a mismatched one both lead to the
    // caller's default.
    return it == _values.end() ? nullptr : std::get_if<T>(&it->second);
}

void MemoryPreferenceStore::put(std::string_view key, Value value) {
    auto it = _values.find(key);
    if (it == _values.end()) {
        _values.emplace(std::string(key), std::move(value));
    } else {
        // Replaces the kind along with the value: an int key set to a string no longer reads as an
        // int.
        it->second = std::move(value);
    }
}

int MemoryPreferenceStore::getInt(std::string_view key, int defaultValue) const {
    const auto* value = find<std::int32_t>(key);
    return value ? *value : defaultValue;
}

float MemoryPreferenceStore::getFloat(std::string_view key, float defaultValue) const {
    const auto* value = find<float>(key);
    return value ? *value : defaultValue;
}

std::string MemoryPreferenceStore::getString(std::string_view key, std::string_view defaultValue) const {
    const auto* value = find<std::string>(key);
    return value ? *value : std::string(defaultValue);
}

void MemoryPreferenceStore::setInt(std::string_view key, int value) {
    put(key, static_cast<std::int32_t>(value));
}

void MemoryPreferenceStore::setFloat(std::string_view key, float value) { put(key, value); }

void MemoryPreferenceStore::setString(std::string_view key, std::string_view value) {
    put(key, std::string(value));
}

bool MemoryPreferenceStore::hasKey(std::string_view key) const { return _values.find(key) != _values.end(); }

void MemoryPreferenceStore::deleteKey(std::string_view key) {
    auto it = _values.find(key);
    if (it != _values.end()) _values.erase(it);
}

void MemoryPreferenceStore::deleteAll() { _values.clear(); }

}  // namespace platform
