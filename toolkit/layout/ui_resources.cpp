/*
 * Keeps the loaded sprites, fonts and sounds as three lists in one state object held by the
 * current engine, and answers name lookups by walking the matching list. loadResources() is the
 * only writer; the lookups and list accessors read the same state and never start a load
 * themselves.
 */
#include "toolkit/layout/ui_resources.hpp"

#include <optional>
#include <string>

#include "platform/assets/resources.hpp"
#include "platform/engine/engine.hpp"

namespace toolkit {

namespace {

// Per engine: the assets directory is the engine's, and each test starts unloaded.
struct Loaded {
    // An unset list means its folder has not been loaded; a set but empty one means the load
    // returned nothing, and it is not tried again.
    std::optional<std::vector<std::shared_ptr<platform::Sprite>>> sprites;
    std::optional<std::vector<std::shared_ptr<platform::Font>>> fonts;
    std::optional<std::vector<std::shared_ptr<platform::AudioClip>>> sounds;
};

Loaded& loaded() { return platform::Engine::current().service<Loaded>(); }

// These overloads hide that a sprite's name is a field and the others' an accessor, so one search
// template serves all three types.
const std::string& nameOf(const platform::Sprite& sprite) { return sprite.name; }
const std::string& nameOf(const platform::Font& font) { return font.name(); }
const std::string& nameOf(const platform::AudioClip& clip) { return clip.name(); }

// Linear scan in load order, so the earliest of several equal names wins. Null entries are
// skipped, and the result shares ownership with the list.
template <class T>
std::shared_ptr<T> findByName(const std::optional<std::vector<std::shared_ptr<T>>>& assets,
                              std::string_view name) {
    if (!assets) {
        return nullptr;
    }
    for (const std::shared_ptr<T>& asset : *assets) {
        if (asset && nameOf(*asset) == name) {
            return asset;
        }
    }
    return nullptr;
}

// The fallback is static because the result is a reference and must outlive the call.
template <class T>
const std::vector<std::shared_ptr<T>>& orEmpty(const std::optional<std::vector<std::shared_ptr<T>>>& assets) {
    static const std::vector<std::shared_ptr<T>> kNone;
    return assets ? *assets : kNone;
}

}  // namespace

void UIResources::loadResources() {
    Loaded& state = loaded();
    if (!state.sprites) {
        state.sprites = platform::Resources::loadAll<platform::Sprite>("textures");
    }
    if (!state.fonts) {
        state.fonts = platform::Resources::loadAll<platform::Font>("fonts");
    }
    if (!state.sounds) {
        state.sounds = platform::Resources::loadAll<platform::AudioClip>("sounds");
        // Runs only in the call that fills the list, so repeated loads do not preload the clips
        // again.
        for (const auto& clip : *state.sounds) {
            if (clip) {
                clip->loadAudioData();
            }
        }
    }
}

std::shared_ptr<platform::Sprite> UIResources::getSprite(std::string_view name) {
    return findByName(loaded().sprites, name);
}

std::shared_ptr<platform::Font> UIResources::getFont(std::string_view name) {
    return findByName(loaded().fonts, name);
}

std::shared_ptr<platform::AudioClip> UIResources::getClip(std::string_view name) {
    return findByName(loaded().sounds, name);
}

// Check for 0 before dividing by the result.
float UIResources::getSpriteRatio(std::string_view name) {
    const std::shared_ptr<platform::Sprite> sprite = getSprite(name);
    return sprite ? sprite->aspect() : 0.0f;
}

// A reference taken before loading refers to the shared empty list and does not show sprites
// loaded later.
const std::vector<std::shared_ptr<platform::Sprite>>& UIResources::sprites() {
    return orEmpty(loaded().sprites);
}

const std::vector<std::shared_ptr<platform::Font>>& UIResources::fonts() { return orEmpty(loaded().fonts); }

const std::vector<std::shared_ptr<platform::AudioClip>>& UIResources::sounds() {
    return orEmpty(loaded().sounds);
}

}  // namespace toolkit
