/*
 * Loads the game's clips and plays them on the current audio device, keeping the clips and the
 * sound setting in one Clips service of the current engine. Both one-shots and loops fetch their
 * clip through a lookup that preloads on demand, so an early preload only moves the loading to a
 * better moment. The setting is read from the preferences on first use and written back on each
 * change.
 */
#include "game/sound/game_sounds.hpp"

#include "platform/assets/resources.hpp"
#include "platform/engine/engine.hpp"
#include "platform/prefs/prefs.hpp"

namespace skydive {
namespace {

GameSounds::Clips& clips() { return platform::Engine::current().service<GameSounds::Clips>(); }

}  // namespace

const char* clipName(Sound sound) {
    switch (sound) {
    case Sound::Button:
        return "click";
    case Sound::Pickup:
        return "pickup";
    case Sound::Hit:
        return "thud";
    case Sound::Parachute:
        return "whoosh";
    case Sound::Landing:
        return "chime";
    case Sound::Missed:
        return "miss";
    case Sound::Wind:
        return "wind";
    }
    return "";
}

void GameSounds::preload() {
    Clips& set = clips();
    if (set.loaded) return;
    set.loaded = true;  // a missing clip is reported by the loader once, then stays silent
    // Sound values serve as array indices, so the enum must run from 0 without gaps and
    // kSoundCount must match it.
    for (int i = 0; i < kSoundCount; ++i) {
        set.clip[static_cast<std::size_t>(i)] =
            platform::Resources::load<platform::AudioClip>("sounds", clipName(static_cast<Sound>(i)));
    }
}

const std::shared_ptr<const platform::AudioClip>& GameSounds::clip(Sound sound) {
    preload();
    return clips().clip[static_cast<std::size_t>(sound)];
}

void GameSounds::play(Sound sound, float volume) {
    if (!enabled()) return;
    if (const auto& c = clip(sound)) platform::AudioDevice::current().play(c, volume, false);
}

platform::VoiceId GameSounds::startLoop(Sound sound, float volume) {
    const auto& c = clip(sound);
    if (!c) return 0;
    // With sound off the loop still starts, at volume 0, so its voice can be turned up later
    // without a restart.
    return platform::AudioDevice::current().play(c, enabled() ? volume : 0.0f, true);
}

bool GameSounds::enabled() {
    Clips& set = clips();
    // Any stored value other than 0 counts as on.
    if (set.soundOn < 0) set.soundOn = platform::Prefs::getInt(kSoundOnKey, 1) != 0 ? 1 : 0;
    return set.soundOn == 1;
}

void GameSounds::setEnabled(bool on) {
    clips().soundOn = on ? 1 : 0;
    platform::Prefs::setInt(kSoundOnKey, on ? 1 : 0);
}

}  // namespace skydive
