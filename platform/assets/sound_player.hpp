#pragma once
// A component that plays a sound clip on the engine's audio device: volume,
// looping, play on awake. Sound runs on real time: pausing game time does not
// pause it. Destroying the component stops its sound.

#include <memory>

#include "platform/assets/audio_clip.hpp"
#include "platform/assets/audio_device.hpp"
#include "platform/scene/component.hpp"

namespace platform {

class SoundPlayer : public Component {
public:
    SoundPlayer() = default;
    explicit SoundPlayer(std::shared_ptr<const AudioClip> clip, float volume = 1.0f, bool loop = false);

    const std::shared_ptr<const AudioClip>& clip() const { return _clip; }
    void setClip(std::shared_ptr<const AudioClip> clip) { _clip = std::move(clip); }
    float volume() const { return _volume; }
    void setVolume(float volume);  // 0..1
    bool loop() const { return _loop; }
    void setLoop(bool loop);
    bool playOnAwake = false;

    // Starts the clip from its beginning (stopping this player's previous
    // play); without a clip it logs an error and does nothing.
    void play();
    void stop();
    // Plays a clip over whatever this player plays; stop() does not end it.
    void playOneShot(std::shared_ptr<const AudioClip> clip, float volumeScale = 1.0f);
    bool isPlaying() const;
    double time() const;  // seconds into the clip

protected:
    void awake() override;
    void onDestroy() override;

private:
    std::shared_ptr<const AudioClip> _clip;
    float _volume = 1.0f;
    bool _loop = false;
    VoiceId _voice = 0;
};

}  // namespace platform
