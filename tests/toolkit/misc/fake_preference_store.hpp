/*
 * Keeps preferences in a public map, so that a test can plant raw entries and look at what was
 * written. A setter replaces both the value and its kind, and a getter gives the stored value only
 * when it asks for the kind last written, which lets a test act out a value of the wrong type.
 * Nothing reaches a disk.
 */
#pragma once
// A map-backed preference store for tests; it keeps the kind of every value, as the
// engine's store does, and counts saves.

#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "platform/prefs/preference_store.hpp"

namespace toolkit::testing {

class FakePreferenceStore final : public platform::PreferenceStore {
public:
    using Value = std::variant<int, float, std::string>;

    int getInt(std::string_view key, int defaultValue = 0) const override {
        return get<int>(key, defaultValue);
    }
    float getFloat(std::string_view key, float defaultValue = 0.0f) const override {
        return get<float>(key, defaultValue);
    }
    std::string getString(std::string_view key, std::string_view defaultValue = {}) const override {
        return get<std::string>(key, std::string(defaultValue));
    }

    void setInt(std::string_view key, int value) override { values[std::string(key)] = value; }
    void setFloat(std::string_view key, float value) override { values[std::string(key)] = value; }
    void setString(std::string_view key, std::string_view value) override {
        values[std::string(key)] = std::string(value);
    }

    bool hasKey(std::string_view key) const override { return values.find(key) != values.end(); }
    void deleteKey(std::string_view key) override {
        if (auto it = values.find(key); it != values.end()) {
            values.erase(it);
        }
    }
    void deleteAll() override { values.clear(); }
    void save() override { ++saves; }

    // The transparent comparator lets find take a string_view without building a std::string
    // first.
    std::map<std::string, Value, std::less<>> values;
    int saves = 0;

private:
    // A missing key and a value of another kind both give the default; nothing is converted. After
    // setInt(k, 500), getString(k) gives its default, not the text 500.
    template <typename T>
    T get(std::string_view key, T defaultValue) const {
        const auto it = values.find(key);
        if (it == values.end()) {
            return defaultValue;
        }
        const T* value = std::get_if<T>(&it->second);
        return value != nullptr ? *value : defaultValue;
    }
};

}  // namespace toolkit::testing
