#include "toolkit/misc/pref_manager.hpp"

#include "toolkit/misc/misc.hpp"

namespace toolkit {

namespace {

constexpr std::int32_t kNoSeed = -1;

struct PrefState {
    platform::PreferenceStore* store = nullptr;
    std::int32_t hashValue = kNoSeed;
};

PrefState& state()
{
    static PrefState instance;
    return instance;
}

}  // namespace

void PrefManager::setPreferenceStore(platform::PreferenceStore* store)
{
    state().store = store;
    state().hashValue = kNoSeed;
}

platform::PreferenceStore* PrefManager::preferenceStore()
{
    return state().store;
}

void PrefManager::saveKey(std::string_view key, std::string_view value)
{
    platform::PreferenceStore* store = state().store;
    if (store == nullptr) {
        return;
    }
    store->setString(key, value);
    store->save();
}

void PrefManager::deleteAll()
{
    state().hashValue = kNoSeed;
    if (platform::PreferenceStore* store = state().store) {
        store->deleteAll();
    }
}

std::int32_t PrefManager::getHash()
{
    PrefState& s = state();
    if (s.hashValue != kNoSeed || s.store == nullptr) {
        return s.hashValue;
    }
    if (s.store->hasKey(kSeedKey)) {
        // An altered seed decodes to -1, so the next access reads it again.
        s.hashValue = Misc::DecodeID(s.store->getString(kSeedKey));
        return s.hashValue;
    }
    s.hashValue = Misc::getRandomBetween(kSeedMin, kSeedMax);
    s.store->setString(kSeedKey, Misc::EncodeID(s.hashValue));
    s.store->save();
    return s.hashValue;
}

std::string PrefManager::scrambledKey(std::string_view what)
{
    std::string key = Misc::encodeString(what, getHash());
    // A scramble can spell the seed's own key; 'Z' never occurs in one, so this moves the
    // value aside instead of overwriting the seed.
    if (key == kSeedKey) {
        key += 'Z';
    }
    return key;
}

void PrefManager::setPrefInt(std::string_view what, std::int32_t value)
{
    platform::PreferenceStore* store = state().store;
    if (store == nullptr) {
        return;
    }
    store->setString(scrambledKey(what), Misc::EncodeID(value));
    store->save();
}

std::int32_t PrefManager::getPrefInt(std::string_view what, std::int32_t defaultValue)
{
    platform::PreferenceStore* store = state().store;
    if (store == nullptr) {
        return defaultValue;
    }
    const std::string key = scrambledKey(what);
    if (!store->hasKey(key)) {
        return defaultValue;
    }
    return Misc::DecodeID(store->getString(key));
}

void PrefManager::setPrefString(std::string_view what, std::string_view value)
{
    platform::PreferenceStore* store = state().store;
    if (store == nullptr) {
        return;
    }
    store->setString(scrambledKey(what), value);
    store->save();
}

std::string PrefManager::getPrefString(std::string_view what, std::string_view defaultValue)
{
    platform::PreferenceStore* store = state().store;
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
