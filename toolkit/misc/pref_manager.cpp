#include "toolkit/misc/pref_manager.hpp"

#include "platform/engine/engine.hpp"
#include "toolkit/misc/misc.hpp"

namespace toolkit {

namespace {

constexpr std::int32_t kNoSeed = -1;

// The seed belongs to the store it was read from or written to.
struct SeedSlot {
    const platform::PreferenceStore* store = nullptr;
    std::int32_t hashValue = kNoSeed;
};

struct PrefState {
    platform::PreferenceStore* store = nullptr;  // set by the caller; wins over the engine's
    SeedSlot seed;                               // the set store's seed
};

PrefState& state() {
    static PrefState instance;
    return instance;
}

// The engine's store keeps its seed with the engine, so a new engine starts unseeded.
struct EngineSeed {
    SeedSlot seed;
};

platform::PreferenceStore* activeStore() {
    if (state().store != nullptr) {
        return state().store;
    }
    return platform::Engine::exists() ? &platform::Engine::current().prefs() : nullptr;
}

// The seed slot of the active store; forgets a seed read from another store.
SeedSlot& activeSeed(const platform::PreferenceStore* store) {
    SeedSlot& slot =
        state().store != nullptr ? state().seed : platform::Engine::current().service<EngineSeed>().seed;
    if (slot.store != store) {
        slot.store = store;
        slot.hashValue = kNoSeed;
    }
    return slot;
}

}  // namespace

void PrefManager::setPreferenceStore(platform::PreferenceStore* store) {
    state().store = store;
    state().seed = SeedSlot{store, kNoSeed};
}

platform::PreferenceStore* PrefManager::preferenceStore() { return activeStore(); }

void PrefManager::saveKey(std::string_view key, std::string_view value) {
    platform::PreferenceStore* store = activeStore();
    if (store == nullptr) {
        return;
    }
    store->setString(key, value);
    store->save();
}

void PrefManager::deleteAll() {
    if (platform::PreferenceStore* store = activeStore()) {
        activeSeed(store).hashValue = kNoSeed;
        store->deleteAll();
    }
}

std::int32_t PrefManager::getHash() {
    platform::PreferenceStore* store = activeStore();
    if (store == nullptr) {
        return kNoSeed;
    }
    SeedSlot& seed = activeSeed(store);
    if (seed.hashValue != kNoSeed) {
        return seed.hashValue;
    }
    if (store->hasKey(kSeedKey)) {
        // An altered seed decodes to -1, so the next access reads it again.
        seed.hashValue = Misc::DecodeID(store->getString(kSeedKey));
        return seed.hashValue;
    }
    seed.hashValue = Misc::getRandomBetween(kSeedMin, kSeedMax);
    store->setString(kSeedKey, Misc::EncodeID(seed.hashValue));
    store->save();
    return seed.hashValue;
}

std::string PrefManager::scrambledKey(std::string_view what) {
    std::string key = Misc::encodeString(what, getHash());
    // A scramble can spell the seed's own key; 'Z' never occurs in one, so this moves the
    // value aside instead of overwriting the seed.
    if (key == kSeedKey) {
        key += 'Z';
    }
    return key;
}

void PrefManager::setPrefInt(std::string_view what, std::int32_t value) {
    platform::PreferenceStore* store = activeStore();
    if (store == nullptr) {
        return;
    }
    store->setString(scrambledKey(what), Misc::EncodeID(value));
    store->save();
}

std::int32_t PrefManager::getPrefInt(std::string_view what, std::int32_t defaultValue) {
    platform::PreferenceStore* store = activeStore();
    if (store == nullptr) {
        return defaultValue;
    }
    const std::string key = scrambledKey(what);
    if (!store->hasKey(key)) {
        return defaultValue;
    }
    return Misc::DecodeID(store->getString(key));
}

void PrefManager::setPrefString(std::string_view what, std::string_view value) {
    platform::PreferenceStore* store = activeStore();
    if (store == nullptr) {
        return;
    }
    store->setString(scrambledKey(what), value);
    store->save();
}

std::string PrefManager::getPrefString(std::string_view what, std::string_view defaultValue) {
    platform::PreferenceStore* store = activeStore();
    if (store == nullptr) {
        return std::string(defaultValue);
    }
    const std::string key = scrambledKey(what);
    if (!store->hasKey(key)) {
        return std::string(defaultValue);
    }
    return store->getString(key, defaultValue);
}

}  // namespace toolkit
