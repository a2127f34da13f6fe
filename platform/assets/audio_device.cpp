/*
 * Plays clips through a fixed array of voices, either into SDL's audio queue or, with no device
 * open, by moving positions only. A voice with id 0 is a free slot: starting a clip fills one,
 * each frame's step moves it on, and reaching the end or being stopped clears it again. Every
 * start also appends a history record, which the voice refers to by a running number that stays
 * valid while old records drop off the front. The voices and the history are changed without
 * locks, so calls belong on one thread.
 */
#include "platform/assets/audio_device.hpp"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>

#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"

namespace platform {
namespace {
// At 44100 frames per second this is 4410 frames, the fill level that advance() tops the queue up
// to.
constexpr double kQueueAhead = 0.1;          // seconds kept queued on an SDL device
constexpr std::size_t kMaxMixFrames = 8192;  // one frame's mixing at most

// libasound prints every failed probe of a missing card to stderr (about ten
// lines); the device reports the one failure that matters itself. SDL loads
// the library at run time, so its error handler is reached the same way.
extern "C" void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsa() {
    // A function-local static runs the lambda once, however often openSdl() is tried.
    static const bool done = [] {
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!alsa) return true;  // no ALSA here: nothing to silence, nothing kept loaded
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(quietAlsa);
        return true;  // the library stays loaded, so the handler stays in place for SDL
    }();
    (void)done;
}

}  // namespace

AudioDevice::AudioDevice() {
    _history.reserve(kHistory);
    // Sized once for the largest mix, so advance() allocates nothing for its buffers.
    _mix.resize(kMaxMixFrames * AudioClip::kChannels);
    _out.resize(kMaxMixFrames * AudioClip::kChannels);
}

AudioDevice::~AudioDevice() {
    // A nonzero _device also means the audio subsystem was started by openSdl(), whose failure
    // paths shut it down themselves. The device has to close before the subsystem goes.
    if (_device != 0) {
        SDL_CloseAudioDevice(_device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

AudioDevice& AudioDevice::current() {
    Engine& engine = Engine::current();
    AudioDevice& device = engine.service<AudioDevice>();
    // Registers the frame step once per device. A device constructed directly is not registered,
    // so its owner has to call advance(). The step holds references, so the device and the engine
    // must outlive its last call.
    if (!device._attached) {
        device._attached = true;
        // Stepped with input's frame poller: a sound first played from a frame poller must not add one.
        Input::state().setAudioStep([&device, &engine] { device.advance(engine.time().unscaledDeltaTime); });
    }
    return device;
}

bool AudioDevice::openSdl() {
    if (_device != 0) return true;
    // Has to come before the subsystem starts, because that is when the driver begins probing for
    // cards.
    silenceAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Console::warning(std::string("AudioDevice: no sound (") + SDL_GetError() +
                         "); the game runs silently");
        return false;
    }
    // No callback is set, which is what lets SDL_QueueAudio feed the device.
    SDL_AudioSpec want{};
    want.freq = AudioClip::kFrequency;
    want.format = AUDIO_S16SYS;
    want.channels = AudioClip::kChannels;
    want.samples = 1024;
    SDL_AudioSpec have{};
    // A null name picks the default output. Allowing no changes (the last 0) makes SDL convert for
    // the hardware itself, so the mixer's format always fits.
    _device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (_device == 0) {
        Console::warning(std::string("AudioDevice: no sound card (") + SDL_GetError() +
                         "); the game runs silently");
        // Balances the successful SDL_InitSubSystem above; _device is still 0, so the null device
        // stays in use.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // SDL opens devices paused, and queued sound would not be heard without this.
    SDL_PauseAudioDevice(_device, 0);
    return true;
}

std::string AudioDevice::backendName() const {
    if (_device == 0) return "null";
    const char* driver = SDL_GetCurrentAudioDriver();
    return std::string("sdl:") + (driver ? driver : "?");
}

AudioDevice::Voice* AudioDevice::find(VoiceId id) {
    // Free slots carry id 0, so searching for 0 would return an idle voice as if it were playing.
    if (id == 0) return nullptr;
    for (Voice& v : _voices) {
        if (v.id == id) return &v;
    }
    return nullptr;
}

const AudioDevice::Voice* AudioDevice::find(VoiceId id) const {
    // The cast is sound because the other overload changes nothing.
    return const_cast<AudioDevice*>(this)->find(id);
}

void AudioDevice::pushRecord(const std::string& clip, double startedAt) {
    if (_history.size() == kHistory) {
        // Dropping the front shifts every index by one, and raising the base makes up for it. With
        // base 0 and 64 records, the next play gives base 1 and record number 65, found at index
        // 65 - 1 - 1 = 63.
        _history.erase(_history.begin());
        ++_historyBase;
    }
    _history.push_back({clip, startedAt, 0.0, false, false});
}

VoiceId AudioDevice::play(std::shared_ptr<const AudioClip> clip, float volume, bool loop) {
    if (!clip) {
        Console::error("AudioDevice: nothing to play (no clip)");
        return 0;
    }
    Voice* free = nullptr;
    for (Voice& v : _voices) {
        if (v.id == 0) {
            free = &v;
            break;
        }
    }
    if (!free) {
        Console::error("AudioDevice: all " + std::to_string(kVoices) + " voices are busy; \"" + clip->name() +
                       "\" was not played");
        return 0;
    }
    // Must run before the voice is filled, because the voice takes _historyBase plus the new size
    // as its record number, and because the clip pointer is moved away below.
    pushRecord(clip->name(), Engine::exists() ? Engine::current().time().unscaledTime : 0.0);
    *free = Voice{std::move(clip),
                  _nextId++,
                  0.0,
                  0.0,
                  std::clamp(volume, 0.0f, 1.0f),
                  loop,
                  _historyBase + _history.size()};
    // Copied first, since finish() clears the voice. Ids keep counting up, so an old id does not
    // reach a later sound in the same slot.
    const VoiceId id = free->id;
    // stepVoice() relies on this: it reads a frame before testing for the end and takes a
    // remainder by the frame count, neither of which works with zero frames.
    if (free->clip->frameCount() == 0) finish(*free, false);  // an empty clip is over at once
    return id;
}

void AudioDevice::finish(Voice& v, bool stopped) {
    // False once the record has been pushed out of the history; the voice then ends without
    // leaving a trace there.
    if (v.record > _historyBase) {
        PlaybackRecord& r = _history[v.record - 1 - _historyBase];
        r.playedSeconds = v.played / AudioClip::kFrequency;
        r.finished = !stopped;
        r.stopped = stopped;
    }
    // Drops the voice's share of the clip and frees the slot, so callers must not go on using the
    // voice's clip or position.
    v = Voice{};
}

void AudioDevice::stop(VoiceId id) {
    if (Voice* v = find(id)) finish(*v, true);
}

void AudioDevice::setVolume(VoiceId id, float volume) {
    if (Voice* v = find(id)) v->volume = std::clamp(volume, 0.0f, 1.0f);
}

void AudioDevice::setLoop(VoiceId id, bool loop) {
    if (Voice* v = find(id)) v->loop = loop;
}

bool AudioDevice::isPlaying(VoiceId id) const { return find(id) != nullptr; }

double AudioDevice::position(VoiceId id) const {
    const Voice* v = find(id);
    // The position restarts with each loop, while the record's playedSeconds keeps growing.
    return v ? v->frame / AudioClip::kFrequency : 0.0;
}

int AudioDevice::playingCount() const {
    return static_cast<int>(
        std::count_if(_voices.begin(), _voices.end(), [](const Voice& v) { return v.id != 0; }));
}

bool AudioDevice::isClipPlaying(const std::string& clipName) const {
    // The id test has to come first, because a free slot has a null clip.
    return std::any_of(_voices.begin(), _voices.end(),
                       [&](const Voice& v) { return v.id != 0 && v.clip->name() == clipName; });
}

// Works in two modes. With a mix buffer it adds mixFrames frames of sound and ignores the frames
// argument; without one it moves the position by that possibly fractional amount.
void AudioDevice::stepVoice(Voice& v, double frames, float* mix, std::size_t mixFrames) {
    const auto count = static_cast<double>(v.clip->frameCount());
    if (mix) {
        const std::int16_t* s = v.clip->samples().data();
        // Dividing by 32768 brings samples into -1 to 1: a sample of 16384 at volume 0.5 and full
        // master volume adds 0.25.
        const float gain = v.volume * masterVolume / 32768.0f;
        for (std::size_t i = 0; i < mixFrames; ++i) {
            // The position may hold a fraction left from null-device steps. Truncating it keeps
            // the index below the frame count.
            const auto at = static_cast<std::size_t>(v.frame);
            mix[i * 2] += static_cast<float>(s[at * 2]) * gain;
            mix[i * 2 + 1] += static_cast<float>(s[at * 2 + 1]) * gain;
            v.frame += 1.0;
            v.played += 1.0;
            if (v.frame >= count) {
                if (!v.loop) {
                    finish(v, false);
                    return;
                }
                v.frame = 0.0;
            }
        }
        return;
    }
    v.frame += frames;
    v.played += frames;
    if (v.frame >= count) {
        if (!v.loop) {
            // With 1000 frames, a position of 900 and a step of 300, the position reaches 1200, so
            // 200 frames are taken back off the played total.
            v.played -= v.frame - count;  // it ended inside this step
            finish(v, false);
            return;
        }
        // One long step may span several loops, and the remainder covers them all: 2300 in a clip
        // of 1000 frames continues at 300.
        v.frame = std::fmod(v.frame, count);
    }
    if (v.record > _historyBase)
        _history[v.record - 1 - _historyBase].playedSeconds = v.played / AudioClip::kFrequency;
}

void AudioDevice::advance(double seconds) {
    if (seconds < 0.0) return;
    if (_device == 0) {
        // At 60 updates per second each step is 735 frames.
        const double frames = seconds * AudioClip::kFrequency;
        for (Voice& v : _voices) {
            if (v.id != 0) stepVoice(v, frames, nullptr, 0);
        }
        return;
    }
    const std::size_t bytesPerFrame = sizeof(std::int16_t) * AudioClip::kChannels;
    // With a device open, the queue level decides how much is mixed, not the elapsed time: 3000
    // frames queued of 4410 wanted means 1410 new ones. Positions therefore run ahead of what is
    // heard by the queued amount.
    const std::size_t queued = SDL_GetQueuedAudioSize(_device) / bytesPerFrame;
    const auto wanted = static_cast<std::size_t>(kQueueAhead * AudioClip::kFrequency);
    if (queued >= wanted) return;
    const std::size_t frames = std::min(wanted - queued, kMaxMixFrames);
    // Voices add to the buffer, so the previous frame's sound has to be cleared first.
    std::fill(_mix.begin(), _mix.begin() + static_cast<std::ptrdiff_t>(frames * 2), 0.0f);
    for (Voice& v : _voices) {
        if (v.id != 0) stepVoice(v, 0.0, _mix.data(), frames);
        // Tested again because stepVoice() may just have finished the voice; its record is then
        // already complete.
        if (v.id != 0 && v.record > _historyBase) {
            _history[v.record - 1 - _historyBase].playedSeconds = v.played / AudioClip::kFrequency;
        }
    }
    for (std::size_t i = 0; i < frames * 2; ++i) {
        // Loud voices can add up beyond full scale. Two at 0.8 give 1.6, which is limited to 1.0
        // and stored as 32767 instead of wrapping round.
        _out[i] = static_cast<std::int16_t>(std::lround(std::clamp(_mix[i], -1.0f, 1.0f) * 32767.0f));
    }
    SDL_QueueAudio(_device, _out.data(), static_cast<Uint32>(frames * bytesPerFrame));
}

}  // namespace platform
