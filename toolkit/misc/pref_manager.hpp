#pragma once
// Integers and strings in the preference store under scrambled key names. The key names
// depend on a per-install seed (stored under "AKJU"), and integers are stored in the
// tamper-evident EncodeID form, so a hand-edited value reads back as -1.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/prefs/preference_store.hpp"

namespace toolkit {

class PrefManager {
public:
    PrefManager() = delete;

    static constexpr std::string_view kSeedKey = "AKJU";
    // The per-install seed is drawn from [kSeedMin, kSeedMax].
    static constexpr std::int32_t kSeedMin = 10;
    static constexpr std::int32_t kSeedMax = 999;

    // The store set here wins over the default, the current engine's preference store; with
    // neither (nullptr and no engine) reads give their defaults and writes are refused. The
    // caller keeps the store alive. Setting a store forgets the seed held in memory, as a
    // process start does: the next scrambled access reads it from the store.
    static void setPreferenceStore(platform::PreferenceStore* store);
    // The store in use now, or nullptr.
    static platform::PreferenceStore* preferenceStore();

    // Stores value under the plain key and saves the store.
    static void saveKey(std::string_view key, std::string_view value);
    // Forgets the seed and deletes the whole store: earlier scrambled values are gone.
    static void deleteAll();

    static void setPrefInt(std::string_view what, std::int32_t value);
    // defaultValue when nothing is stored under what; -1 when the stored text was altered.
    static std::int32_t getPrefInt(std::string_view what, std::int32_t defaultValue);
    static void setPrefString(std::string_view what, std::string_view value);
    static std::string getPrefString(std::string_view what, std::string_view defaultValue);

private:
    static std::int32_t getHash();
    static std::string scrambledKey(std::string_view what);
};

}  // namespace toolkit
