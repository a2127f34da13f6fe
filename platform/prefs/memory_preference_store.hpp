#pragma once
// A preference store that lives in memory only: the store for tests, the
// read cache of the SQLite store, and the fallback when no file can be used.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "platform/prefs/preference_store.hpp"

namespace platform {

class MemoryPreferenceStore final : public PreferenceStore {
public:
    int getInt(std::string_view key, int defaultValue = 0) const override;
    float getFloat(std::string_view key, float defaultValue = 0.0f) const override;
    std::string getString(std::string_view key, std::string_view defaultValue = {}) const override;

    void setInt(std::string_view key, int value) override;
    void setFloat(std::string_view key, float value) override;
    void setString(std::string_view key, std::string_view value) override;

    bool hasKey(std::string_view key) const override;
    void deleteKey(std::string_view key) override;
    void deleteAll() override;
    void save() override {}

    std::size_t size() const { return _values.size(); }

private:
    // Floats are kept as floats, so a value reads back bit for bit.
    using Value = std::variant<std::int32_t, float, std::string>;

    template <class T>
    const T* find(std::string_view key) const;
    void put(std::string_view key, Value value);

    std::map<std::string, Value, std::less<>> _values;
};

}  // namespace platform
