/*
 * Plays a clip through the current audio device and keeps the id of the voice it gets, which the
 * volume, loop, stop and position calls use to reach that sound. One-shot sounds get voices whose
 * ids are not kept.
 */
#include "platform/assets/sound_player.hpp"

#include <algorithm>

#include "platform/core/console.hpp"

namespace platform {

SoundPlayer::SoundPlayer(std::shared_ptr<const AudioClip> clip, float volume, bool loop)
    : _clip(std::move(clip)), _volume(std::clamp(volume, 0.0f, 1.0f)), _loop(loop) {}

void SoundPlayer::awake() {
    if (playOnAwake) play();
}

void SoundPlayer::onDestroy() { stop(); }

void SoundPlayer::setVolume(float volume) {
    _volume = std::clamp(volume, 0.0f, 1.0f);
    AudioDevice::current().setVolume(_voice, _volume);
}

void SoundPlayer::setLoop(bool loop) {
    _loop = loop;
    AudioDevice::current().setLoop(_voice, loop);
}

void SoundPlayer::play() {
    if (!_clip) {
        Console::error("SoundPlayer on \"" + name() + "\": no clip to play");
        return;
    }
    AudioDevice& device = AudioDevice::current();
    // Stopped first: the id is about to be overwritten, and the earlier sound could then no longer
    // be reached.
    device.stop(_voice);
    _voice = device.play(_clip, _volume, _loop);
}

void SoundPlayer::stop() {
    AudioDevice::current().stop(_voice);
    _voice = 0;
}

void SoundPlayer::playOneShot(std::shared_ptr<const AudioClip> clip, float volumeScale) {
    // The volume is fixed here, for example 0.5 * 0.5 = 0.25; a later setVolume() does not reach
    // this sound.
    AudioDevice::current().play(std::move(clip), _volume * volumeScale, false);
}

bool SoundPlayer::isPlaying() const { return AudioDevice::current().isPlaying(_voice); }

double SoundPlayer::time() const { return AudioDevice::current().position(_voice); }

}  // namespace platform
