#pragma once
// The game's sounds: one clip per happening, loaded from the "sounds" assets
// once per engine, played on the engine's audio device while the player has
// sound on (stored under "soundOn", on by default). A missing clip is
// reported once and stays silent; without a sound card the device is the
// silent one and says so itself.

#include <array>
#include <memory>

#include "platform/assets/audio_clip.hpp"
#include "platform/assets/audio_device.hpp"

namespace skydive {

enum class Sound { Button, Pickup, Hit, Parachute, Landing, Missed, Wind };
inline constexpr int kSoundCount = 7;

inline constexpr const char* kSoundOnKey = "soundOn";

// The clip's name in the "sounds" assets.
const char* clipName(Sound sound);

class GameSounds {
public:
    static constexpr float kWindVolume = 0.18f;  // a quiet bed under the fall

    // Loads every clip now (at a scene's start), so no frame of play loads one.
    static void preload();
    // Plays a one-shot when sound is on.
    static void play(Sound sound, float volume = 0.8f);
    // Starts `sound` looping (silent while sound is off); 0 when it has no clip.
    static platform::VoiceId startLoop(Sound sound, float volume);

    static bool enabled();
    static void setEnabled(bool on);

    // The engine's set of loaded clips.
    struct Clips {
        std::array<std::shared_ptr<const platform::AudioClip>, kSoundCount> clip{};
        bool loaded = false;
        int soundOn = -1;  // the stored setting, read once; -1 until then
    };

private:
    static const std::shared_ptr<const platform::AudioClip>& clip(Sound sound);
};

}  // namespace skydive
