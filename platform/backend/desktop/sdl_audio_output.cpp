// The desktop sound card: an SDL audio device fed through its queue
// (SDL_AUDIODRIVER picks the driver; "dummy" works without sound hardware).
#include <SDL.h>
#if !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

#include <string>

#include "platform/backend/backend.hpp"
#include "platform/core/console.hpp"

namespace platform::backend {
namespace {

// libasound prints every failed probe of a missing card to stderr (about ten
// lines); the device reports the one failure that matters itself. SDL loads
// the library at run time, so its error handler is reached the same way.
extern "C" void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsa() {
#if defined(__EMSCRIPTEN__)
    // The web back end shares this file: a browser has no ALSA, and no dlopen either.
    return;
#else
    static const bool done = [] {
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!alsa) return true;  // no ALSA here: nothing to silence, nothing kept loaded
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(quietAlsa);
        return true;  // the library stays loaded, so the handler stays in place for SDL
    }();
    (void)done;
#endif
}

class SdlAudioOutput final : public AudioOutput {
public:
    SdlAudioOutput(SDL_AudioDeviceID device, int channels) : _device(device), _channels(channels) {}
    ~SdlAudioOutput() override {
        SDL_CloseAudioDevice(_device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    std::size_t queuedFrames() const override { return SDL_GetQueuedAudioSize(_device) / bytesPerFrame(); }
    void queue(const std::int16_t* frames, std::size_t count) override {
        SDL_QueueAudio(_device, frames, static_cast<Uint32>(count * bytesPerFrame()));
    }
    std::string name() const override {
        const char* driver = SDL_GetCurrentAudioDriver();
        return std::string("sdl:") + (driver ? driver : "?");
    }

private:
    std::size_t bytesPerFrame() const { return sizeof(std::int16_t) * static_cast<std::size_t>(_channels); }

    SDL_AudioDeviceID _device;
    int _channels;
};

}  // namespace

std::unique_ptr<AudioOutput> openAudioOutput(int frequency, int channels) {
    silenceAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Console::warning(std::string("AudioDevice: no sound (") + SDL_GetError() +
                         "); the game runs silently");
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = frequency;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(channels);
    want.samples = 1024;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        Console::warning(std::string("AudioDevice: no sound card (") + SDL_GetError() +
                         "); the game runs silently");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_PauseAudioDevice(device, 0);
    return std::make_unique<SdlAudioOutput>(device, channels);
}

}  // namespace platform::backend
