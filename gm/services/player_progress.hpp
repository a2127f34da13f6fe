#pragma once
// One tracked step of the game ("GameStart", "L001", ...): how often it was
// finished with one outcome and how many whole seconds it took. A record
// measures its own running time with a stopwatch that is never serialized,
// so a record read back from the preference store starts paused.
//
//     PlayerProgress step("L001");  // running
//     step.Pause();
//     step.Resume();
//     step.Finalize(1);             // stepCount 1, status 1, stepDuration in whole seconds

#include <cstdint>
#include <string>

#include "platform/time/time.hpp"

namespace NuvixGM::Models {

class PlayerProgress {
public:
    std::string stepName;
    std::int32_t stepCount = 0;     // 0 while running, then the number of merged finishes
    std::int32_t stepDuration = 0;  // accumulated whole seconds
    std::int32_t status = 0;        // 0 while running, then the outcome (1 completed, 0 replayed)

    // Not running.
    PlayerProgress() = default;
    // Running from now.
    explicit PlayerProgress(std::string name);

    // stepName followed by the decimal status: "L0071", "GameStart1".
    std::string Key() const;

    void Pause();
    void Resume();
    bool IsRunning() const { return _stopwatch.isRunning(); }
    // Folds the measured time into stepDuration (whole seconds, halves to
    // even) and resets the stopwatch, stopped.
    void SaveDuration();
    // stepCount 1, status targetStatus, then SaveDuration().
    void Finalize(std::int32_t targetStatus);

    template <class V>
    void visitFields(V& v) {
        v("stepName", stepName);
        v("stepCount", stepCount);
        v("stepDuration", stepDuration);
        v("status", status);
    }

private:
    platform::Stopwatch _stopwatch;
};

}  // namespace NuvixGM::Models
