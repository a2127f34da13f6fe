/*
 * Gathers frame-rate readings in a scheduler routine and hands their filtered mean to a callback.
 * TakeSample checks its arguments, empties the shared list _snapshots and starts FpsSampler, which
 * waits one interval before each reading and adds it to that list. The routine measures its
 * progress by the size of the list, not by a counter of its own, so clearing the list sends a
 * running measurement back to its start.
 */
#include "gm/services/nvx_gm_fps_sampler.hpp"

#include <string>
#include <utility>

#include "platform/time/time.hpp"
#include "runtime/routines/coroutine_controller.hpp"

namespace NuvixGM {

void NvxGmFpsSampler::TakeSample(int sampleCount, int sampleRate, Callback onComplete) {
    if (sampleCount < 1 || sampleRate < 1) {
        Log.Error("A sample needs at least one reading at one reading per second or more. sampleCount: " +
                  std::to_string(sampleCount) + " sampleRate: " + std::to_string(sampleRate));
        return;
    }
    _snapshots.clear();
    // Reserved here so that no reading allocates in its frame.
    _snapshots.reserve(static_cast<std::size_t>(sampleCount));
    NuvixCoroutine::CoroutineController::StartCoroutine(
        FpsSampler(sampleCount, sampleRate, std::move(onComplete)));
}

platform::Routine NvxGmFpsSampler::FpsSampler(int targetSampleCount, int sampleRate, Callback onComplete) {
    SKYDIVE_ROUTINE;
    const float interval = 1.0f / static_cast<float>(sampleRate);
    while (_snapshots.size() < static_cast<std::size_t>(targetSampleCount)) {
        co_yield platform::Wait::realSeconds(interval);
        _snapshots.push_back(1.0f / platform::Time::unscaledDeltaTime());
    }
    double sum = 0.0;
    std::size_t kept = 0;
    // The filter reads _snapshots in place, so nothing may change the list during this loop.
    for (const float reading : SkipOutliers(_snapshots, 1.0, [](float value) { return value; })) {
        sum += static_cast<double>(reading);
        ++kept;
    }
    // Never empty: at least one reading lies within one deviation of the mean.
    if (kept == 0) co_return;
    if (onComplete) onComplete(static_cast<float>(sum / static_cast<double>(kept)));
}

}  // namespace NuvixGM
