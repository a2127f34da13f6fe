#pragma once
// The sound output of an engine: a fixed set of voices mixed on the main
// thread once per frame. On the null device (the default: tests, headless
// runs) nothing is heard but voices still advance with real (unscaled) frame
// time, so what plays and for how long can be asked. openSdl() switches to
// the back end's sound card, fed through its queue.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/audio_clip.hpp"

namespace platform {

namespace backend {
class AudioOutput;
}

using VoiceId = std::uint64_t;  // 0: no voice

struct PlaybackRecord {
    std::string clip;
    double startedAt = 0.0;      // engine unscaled seconds
    double playedSeconds = 0.0;  // of the clip, loops included
    bool finished = false;       // ran to its end (not stopped)
    bool stopped = false;
};

class AudioDevice {
public:
    static constexpr int kVoices = 32;
    static constexpr std::size_t kHistory = 64;

    AudioDevice();
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    static AudioDevice& current();

    // False (and the null device stays) when the back end has no sound to give.
    bool openSdl();
    bool isSdl() const { return _output != nullptr; }
    std::string backendName() const;

    // 0 when the clip is null or every voice is busy (logged).
    VoiceId play(std::shared_ptr<const AudioClip> clip, float volume, bool loop);
    void stop(VoiceId id);
    void setVolume(VoiceId id, float volume);
    float volume(VoiceId id) const;  // 0 when not playing
    void setLoop(VoiceId id, bool loop);
    bool isPlaying(VoiceId id) const;
    double position(VoiceId id) const;  // seconds into the clip; 0 when not playing
    int playingCount() const;
    bool isClipPlaying(const std::string& clipName) const;

    float masterVolume = 1.0f;
    // The newest plays, oldest first (at most kHistory).
    const std::vector<PlaybackRecord>& history() const { return _history; }

    // Advances every voice by `seconds` of real time (null device) or mixes
    // what the sound card's queue needs. Run by the frame loop.
    void advance(double seconds);

private:
    struct Voice {
        std::shared_ptr<const AudioClip> clip;
        VoiceId id = 0;
        double frame = 0.0;   // position in clip frames
        double played = 0.0;  // frames played in total
        float volume = 1.0f;
        bool loop = false;
        std::size_t record = 0;  // index + 1 into _history; 0 when pushed out
    };
    Voice* find(VoiceId id);
    const Voice* find(VoiceId id) const;
    void finish(Voice& v, bool stopped);
    void stepVoice(Voice& v, double frames, float* mix, std::size_t mixFrames);
    void pushRecord(const std::string& clip, double startedAt);

    std::array<Voice, kVoices> _voices{};
    VoiceId _nextId = 1;
    std::vector<PlaybackRecord> _history;
    std::size_t _historyBase = 0;  // records pushed out of the front so far
    std::unique_ptr<backend::AudioOutput> _output;
    std::vector<float> _mix;
    std::vector<std::int16_t> _out;
    bool _attached = false;
};

}  // namespace platform
