#pragma once
// The key-value preference store: integers, floats and strings by key.
// A key holds one kind of value; reading it as another kind gives the default.

#include <string>
#include <string_view>

namespace platform {

class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    virtual int getInt(std::string_view key, int defaultValue = 0) const = 0;
    virtual float getFloat(std::string_view key, float defaultValue = 0.0f) const = 0;
    virtual std::string getString(std::string_view key, std::string_view defaultValue = {}) const = 0;

    virtual void setInt(std::string_view key, int value) = 0;
    virtual void setFloat(std::string_view key, float value) = 0;
    virtual void setString(std::string_view key, std::string_view value) = 0;

    virtual bool hasKey(std::string_view key) const = 0;
    virtual void deleteKey(std::string_view key) = 0;
    virtual void deleteAll() = 0;
    // Writes are durable as they happen; save() exists for callers that ask for it.
    virtual void save() = 0;
};

}  // namespace platform
