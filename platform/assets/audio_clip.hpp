#pragma once
// Sound data in memory, converted on load to the mixer's format: 16-bit
// signed samples, interleaved stereo, 44100 frames per second.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class AudioClip {
public:
    static constexpr int kFrequency = 44100;  // frames per second
    static constexpr int kChannels = 2;

    // Reads a WAV file (the back end's loader) and converts it; null and a console error on failure.
    static std::shared_ptr<AudioClip> loadWav(const std::string& path, std::string name);
    // From mono or stereo 16-bit samples at any rate (generated sounds, tests).
    static std::shared_ptr<AudioClip> fromSamples(std::string name, int frequency, int channels,
                                                  const std::vector<std::int16_t>& samples);

    const std::string& name() const { return _name; }
    const std::vector<std::int16_t>& samples() const { return _samples; }  // interleaved
    std::size_t frameCount() const { return _samples.size() / kChannels; }
    double length() const { return static_cast<double>(frameCount()) / kFrequency; }  // seconds
    // The data is always loaded; kept for callers that preload.
    bool loadAudioData() const { return true; }

private:
    AudioClip(std::string name, std::vector<std::int16_t> samples)
        : _name(std::move(name)), _samples(std::move(samples)) {}
    std::string _name;
    std::vector<std::int16_t> _samples;
};

}  // namespace platform
