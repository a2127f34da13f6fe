/*
 * Forwards static calls to the preference store of whichever engine is current, keeping no state
 * of its own.
 */
#pragma once
// The current engine's preference store, for code that reaches it statically.

#include <string>
#include <string_view>

#include "platform/engine/engine.hpp"

namespace platform {

class Prefs {
public:
    // The engine is looked up on each call, so a change of current engine takes effect at once. A
    // kept reference would not follow it.
    static PreferenceStore& store() { return Engine::current().prefs(); }
    // The defaults here repeat those of PreferenceStore and have to change together with them,
    // because a default argument is filled in from the class the caller names.
    static int getInt(std::string_view key, int defaultValue = 0) {
        return store().getInt(key, defaultValue);
    }
    static float getFloat(std::string_view key, float defaultValue = 0.0f) {
        return store().getFloat(key, defaultValue);
    }
    static std::string getString(std::string_view key, std::string_view defaultValue = {}) {
        return store().getString(key, defaultValue);
    }
    static void setInt(std::string_view key, int value) { store().setInt(key, value); }
    static void setFloat(std::string_view key, float value) { store().setFloat(key, value); }
    static void setString(std::string_view key, std::string_view value) { store().setString(key, value); }
    static bool hasKey(std::string_view key) { return store().hasKey(key); }
    static void deleteKey(std::string_view key) { store().deleteKey(key); }
    static void deleteAll() { store().deleteAll(); }
    static void save() { store().save(); }
};

}  // namespace platform
