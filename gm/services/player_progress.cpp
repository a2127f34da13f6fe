/*
 * Times one game step: construction starts the stopwatch, pausing leaves gaps out, and finalizing
 * folds what was measured into the duration.
 */
#include "gm/services/player_progress.hpp"

#include <utility>

#include "gm/services/whole_seconds.hpp"

namespace NuvixGM::Models {

PlayerProgress::PlayerProgress(std::string name) : stepName(std::move(name)) { _stopwatch.start(); }

std::string PlayerProgress::Key() const { return stepName + std::to_string(status); }

void PlayerProgress::Pause() { _stopwatch.stop(); }

void PlayerProgress::Resume() { _stopwatch.start(); }

void PlayerProgress::SaveDuration() {
    _stopwatch.stop();
    stepDuration += WholeSeconds(_stopwatch.elapsedSeconds());
    // Without this reset, a second save would count the same seconds again.
    _stopwatch.reset();
}

void PlayerProgress::Finalize(std::int32_t targetStatus) {
    stepCount = 1;
    status = targetStatus;
    SaveDuration();
}

}  // namespace NuvixGM::Models
