/*
 * Turns changes in the skydiver's state into sounds by comparing each frame with what was
 * remembered before. The baselines are taken at start, where the wind loop also begins at volume
 * 0; updates then change only its volume until the component is destroyed.
 */
#include "game/sound/level_sounds.hpp"

#include "game/level_flow.hpp"
#include "game/player_controller.hpp"
#include "game/sound/game_sounds.hpp"
#include "platform/time/time.hpp"

namespace skydive {

void LevelSounds::awake() { GameSounds::preload(); }

void LevelSounds::start() {
    _completedAtStart = levelRecord().completed;
    if (const PlayerController* diver = player.get()) _counter = diver->counter;
    _wind = GameSounds::startLoop(Sound::Wind, 0.0f);
}

void LevelSounds::update() {
    const PlayerController* diver = player.get();
    if (!diver) return;
    // Only the net change in a frame counts: going from 3 to 5 plays one pickup, and a gain and a
    // loss that cancel out play nothing.
    if (diver->counter > _counter) GameSounds::play(Sound::Pickup);
    if (diver->counter < _counter) GameSounds::play(Sound::Hit);
    _counter = diver->counter;
    if (diver->isGround && !_ground) {
        _ground = true;
        GameSounds::play(Sound::Parachute);
    }
    // Landing is tested before the miss, and _outcome lets just one of the two play per level.
    if (!_outcome && levelRecord().completed != _completedAtStart) {
        _outcome = true;
        GameSounds::play(Sound::Landing);
    } else if (!_outcome && diver->isGround &&
               !(diver->Anoktasi || diver->Bnoktasi || diver->Cnoktasi || diver->Dnoktasi)) {
        _outcome = true;  // no pad: the level is played again
        GameSounds::play(Sound::Missed);
    }

    const bool paused = platform::Time::timeScale() == 0.0f;
    const float wind = !_ground && !paused && GameSounds::enabled() ? GameSounds::kWindVolume : 0.0f;
    // _windVolume starts at -1, which no computed volume equals, so the first pass sets the
    // device; later ones call it only on a change.
    if (wind != _windVolume) {
        _windVolume = wind;
        platform::AudioDevice::current().setVolume(_wind, wind);
    }
}

void LevelSounds::onDestroy() { platform::AudioDevice::current().stop(_wind); }

}  // namespace skydive
