/*
 * Plays clips on a fixed array of voices and keeps a short history of what was played. A voice
 * with id 0 is free; play fills one and finish blanks it again. current() hooks advance() into the
 * input state's audio step, and from there stepVoice moves each busy voice. Without an output the
 * voices move by elapsed time; with one, they move by the frames mixed to top up its queue.
 */
#include "platform/assets/audio_device.hpp"

#include <algorithm>
#include <cmath>

#include "platform/backend/backend.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"

namespace platform {
namespace {
constexpr double kQueueAhead = 0.1;          // seconds kept queued on a sound card
constexpr std::size_t kMaxMixFrames = 8192;  // one frame's mixing at most

}  // namespace

AudioDevice::AudioDevice() {
    _history.reserve(kHistory);
    _mix.resize(kMaxMixFrames * AudioClip::kChannels);
    _out.resize(kMaxMixFrames * AudioClip::kChannels);
}

// Defined here because the header only forward-declares backend::AudioOutput, and destroying
// _output needs the full type.
AudioDevice::~AudioDevice() = default;

AudioDevice& AudioDevice::current() {
    Engine& engine = Engine::current();
    AudioDevice& device = engine.service<AudioDevice>();
    if (!device._attached) {
        // Set once so that later calls do not register the step again. The step holds references
        // to the device and the engine, so both must outlive it.
        device._attached = true;
        // Stepped with input's frame poller: a sound first played from a frame poller must not add one.
        Input::state().setAudioStep([&device, &engine] { device.advance(engine.time().unscaledDeltaTime); });
    }
    return device;
}

bool AudioDevice::openSdl() {
    if (!_output) _output = backend::openAudioOutput(AudioClip::kFrequency, AudioClip::kChannels);
    return _output != nullptr;
}

std::string AudioDevice::backendName() const { return _output ? _output->name() : "null"; }

AudioDevice::Voice* AudioDevice::find(VoiceId id) {
    if (id == 0) return nullptr;
    for (Voice& v : _voices) {
        if (v.id == id) return &v;
    }
    return nullptr;
}

const AudioDevice::Voice* AudioDevice::find(VoiceId id) const {
    return const_cast<AudioDevice*>(this)->find(id);
}

// Records are numbered from 1 and _historyBase counts those dropped, so a voice's number stays
// right when the front is erased. The 65th play drops the first record: the base becomes 1, and
// record 65 sits at index 65 - 1 - 1 = 63.
void AudioDevice::pushRecord(const std::string& clip, double startedAt) {
    if (_history.size() == kHistory) {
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
    pushRecord(clip->name(), Engine::exists() ? Engine::current().time().unscaledTime : 0.0);
    *free = Voice{std::move(clip),
                  _nextId++,
                  0.0,
                  0.0,
                  std::clamp(volume, 0.0f, 1.0f),
                  loop,
                  _historyBase + _history.size()};
    const VoiceId id = free->id;
    // Even a looping empty clip must not reach stepVoice, which would read a sample that does not
    // exist. The caller still gets a nonzero id, but isPlaying is already false for it.
    if (free->clip->frameCount() == 0) finish(*free, false);  // an empty clip is over at once
    return id;
}

void AudioDevice::finish(Voice& v, bool stopped) {
    if (v.record > _historyBase) {
        PlaybackRecord& r = _history[v.record - 1 - _historyBase];
        r.playedSeconds = v.played / AudioClip::kFrequency;
        r.finished = !stopped;
        r.stopped = stopped;
    }
    // Blanking the voice drops its hold on the clip, so stepVoice must return at once and not
    // touch its sample pointer again.
    v = Voice{};
}

void AudioDevice::stop(VoiceId id) {
    if (Voice* v = find(id)) finish(*v, true);
}

void AudioDevice::setVolume(VoiceId id, float volume) {
    if (Voice* v = find(id)) v->volume = std::clamp(volume, 0.0f, 1.0f);
}

float AudioDevice::volume(VoiceId id) const {
    const Voice* v = find(id);
    return v ? v->volume : 0.0f;
}

void AudioDevice::setLoop(VoiceId id, bool loop) {
    if (Voice* v = find(id)) v->loop = loop;
}

bool AudioDevice::isPlaying(VoiceId id) const { return find(id) != nullptr; }

// With a sound card this counts frames mixed, which run ahead of those heard by what is still
// queued.
double AudioDevice::position(VoiceId id) const {
    const Voice* v = find(id);
    return v ? v->frame / AudioClip::kFrequency : 0.0;
}

int AudioDevice::playingCount() const {
    return static_cast<int>(
        std::count_if(_voices.begin(), _voices.end(), [](const Voice& v) { return v.id != 0; }));
}

bool AudioDevice::isClipPlaying(const std::string& clipName) const {
    return std::any_of(_voices.begin(), _voices.end(),
                       [&](const Voice& v) { return v.id != 0 && v.clip->name() == clipName; });
}

void AudioDevice::stepVoice(Voice& v, double frames, float* mix, std::size_t mixFrames) {
    const auto count = static_cast<double>(v.clip->frameCount());
    if (mix) {
        const std::int16_t* s = v.clip->samples().data();
        const float gain = v.volume * masterVolume / 32768.0f;
        for (std::size_t i = 0; i < mixFrames; ++i) {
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
            // A 100-frame clip at frame 90 stepped by 30 reaches 120; the 20 past the end come
            // off, so played grows by 10.
            v.played -= v.frame - count;  // it ended inside this step
            finish(v, false);
            return;
        }
        // One step may span several loops: frame 250 of a 100-frame clip becomes 50.
        v.frame = std::fmod(v.frame, count);
    }
    if (v.record > _historyBase)
        _history[v.record - 1 - _historyBase].playedSeconds = v.played / AudioClip::kFrequency;
}

void AudioDevice::advance(double seconds) {
    if (seconds < 0.0) return;
    if (!_output) {
        const double frames = seconds * AudioClip::kFrequency;
        for (Voice& v : _voices) {
            if (v.id != 0) stepVoice(v, frames, nullptr, 0);
        }
        return;
    }
    const std::size_t queued = _output->queuedFrames();
    // 0.1 seconds is 4410 frames, so with 3000 queued this call mixes 1410. The seconds argument
    // plays no part here: the queue's own level sets how much is needed.
    const auto wanted = static_cast<std::size_t>(kQueueAhead * AudioClip::kFrequency);
    if (queued >= wanted) return;
    const std::size_t frames = std::min(wanted - queued, kMaxMixFrames);
    std::fill(_mix.begin(), _mix.begin() + static_cast<std::ptrdiff_t>(frames * 2), 0.0f);
    for (Voice& v : _voices) {
        if (v.id != 0) stepVoice(v, 0.0, _mix.data(), frames);
        // The id is tested again because stepVoice may have finished the voice; finish has then
        // stored the final time.
        if (v.id != 0 && v.record > _historyBase) {
            _history[v.record - 1 - _historyBase].playedSeconds = v.played / AudioClip::kFrequency;
        }
    }
    for (std::size_t i = 0; i < frames * 2; ++i) {
        // Voices can add up past full scale, so the sum is clamped before conversion: 0.8 + 0.6
        // gives 32767, not a wrapped value.
        _out[i] = static_cast<std::int16_t>(std::lround(std::clamp(_mix[i], -1.0f, 1.0f) * 32767.0f));
    }
    _output->queue(_out.data(), frames);
}

}  // namespace platform
