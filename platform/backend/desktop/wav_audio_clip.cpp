/*
 * Brings sound from a WAV file or from samples in memory to the mixer's form: 16-bit samples at a
 * fixed rate and channel count. Both entry points describe their input with an SDL_AudioSpec and
 * share one conversion step, whose output becomes the clip. A failure is logged and gives null.
 */
#include "platform/assets/audio_clip.hpp"

#include <SDL.h>

#include <cstring>

#include "platform/core/console.hpp"

namespace platform {
namespace {

// Converts SDL audio of any format to the mixer's; empty on failure.
bool convert(const std::uint8_t* data, std::uint32_t bytes, const SDL_AudioSpec& audio,
             std::vector<std::int16_t>& out, std::string& error) {
    SDL_AudioCVT cvt;
    // Negative means an error, 0 that the audio already has the right form, and 1 that a
    // conversion is needed.
    const int built = SDL_BuildAudioCVT(&cvt, audio.format, audio.channels, audio.freq, AUDIO_S16SYS,
                                        AudioClip::kChannels, AudioClip::kFrequency);
    if (built < 0) {
        error = SDL_GetError();
        return false;
    }
    // SDL converts in place and may need more room on the way: 1000 bytes with a len_mult of 4
    // need a buffer of 4000.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(bytes) *
                                     static_cast<std::size_t>(cvt.len_mult));
    if (bytes > 0) std::memcpy(buffer.data(), data, bytes);
    if (built > 0) {
        cvt.buf = buffer.data();
        cvt.len = static_cast<int>(bytes);
        if (SDL_ConvertAudio(&cvt) != 0) {
            error = SDL_GetError();
            return false;
        }
        // The converted length is usually different from the input's, and only this many bytes of
        // the buffer are valid.
        bytes = static_cast<std::uint32_t>(cvt.len_cvt);
    }
    // Dividing and multiplying by the channel count drops an incomplete last frame. With two
    // channels, 10 bytes are 5 samples, of which 4 are kept.
    out.resize(bytes / sizeof(std::int16_t) / AudioClip::kChannels * AudioClip::kChannels);
    if (!out.empty()) std::memcpy(out.data(), buffer.data(), out.size() * sizeof(std::int16_t));
    return true;
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::loadWav(const std::string& path, std::string name) {
    SDL_AudioSpec audio;
    Uint8* data = nullptr;
    Uint32 bytes = 0;
    if (!SDL_LoadWAV(path.c_str(), &audio, &data, &bytes)) {
        Console::error("AudioClip: cannot read \"" + path + "\": " + SDL_GetError());
        return nullptr;
    }
    std::vector<std::int16_t> samples;
    std::string error;
    const bool ok = convert(data, bytes, audio, samples, error);
    // Released before the result is tested, so both outcomes free SDL's buffer.
    SDL_FreeWAV(data);
    if (!ok) {
        Console::error("AudioClip: cannot convert \"" + path + "\": " + error);
        return nullptr;
    }
    return std::shared_ptr<AudioClip>(new AudioClip(std::move(name), std::move(samples)));
}

std::shared_ptr<AudioClip> AudioClip::fromSamples(std::string name, int frequency, int channels,
                                                  const std::vector<std::int16_t>& samples) {
    if (frequency <= 0 || (channels != 1 && channels != 2)) {
        Console::error("AudioClip: \"" + name + "\" needs a positive rate and 1 or 2 channels");
        return nullptr;
    }
    SDL_AudioSpec audio{};
    audio.freq = frequency;
    // The samples are in the machine's own byte order, so input that already has the mixer's rate
    // and channels is copied without conversion.
    audio.format = AUDIO_S16SYS;
    audio.channels = static_cast<Uint8>(channels);
    std::vector<std::int16_t> converted;
    std::string error;
    if (!convert(reinterpret_cast<const std::uint8_t*>(samples.data()),
                 static_cast<std::uint32_t>(samples.size() * sizeof(std::int16_t)), audio, converted,
                 error)) {
        Console::error("AudioClip: cannot convert \"" + name + "\": " + error);
        return nullptr;
    }
    return std::shared_ptr<AudioClip>(new AudioClip(std::move(name), std::move(converted)));
}

}  // namespace platform
