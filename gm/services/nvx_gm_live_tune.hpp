#pragma once
// Live quality tuning: picks a graphics quality setting from 1 (lowest) to 10
// (highest) from frame rates measured on the device, applies it, stores the
// final choice under "qualitySetting" and reports it to the tracker
// ("/performance").
//
// Once the hub is initialized: a stored setting is applied as final; else a
// setting sent by the server is applied; else a two-second quick measurement
// lowers the setting when the device runs far below the target. A game may
// refine the choice:
//
//   NvxGm::LiveTune()->TakeSnapshot(3);                 // 3 s at the current setting
//   ... once IsWaitingForApplyResult() ...
//   NvxGm::LiveTune()->ApplyResult();                   // final, or the next setting to try
//
// Every application of a setting sets the frame-rate cap, turns vertical sync
// off and raises QualitySettingsApplied; the controller scales the screen
// resolution from InitialWidth/InitialHeight. The local switch
// "LiveTuneEnabled" (absent: on) and the server's liveTuneEnabled must both
// be on.

#include <utility>
#include <vector>

#include "gm/services/live_tune_source.hpp"
#include "gm/services/nvx_gm_fps_sampler.hpp"
#include "gm/services/open_report.hpp"
#include "platform/core/event.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/routines/routine.hpp"
#include "runtime/log/nvx_log.hpp"
#include "runtime/utils/json_value.hpp"

namespace NuvixGM {

// The row of the decision table that ApplyResult took.
enum class LiveTuneStep {
    TryHigher,       // target reached after a big jump: try between the last two settings
    TargetReached,   // final: the current setting
    NothingChanged,  // final: the current setting
    GoneTooBad,      // try between the last two settings, lower
    GoneALittleBad,  // go back to the previous setting and make it final
    GotBetter,       // try the setting the frame rate suggests, or one lower
};

// What ApplyResult decides on the last two snapshot averages.
struct LiveTuneDecision {
    int targetFps = 60;              // the target after the slow-device rule
    float fpsToTarget = 0.0f;        // last / target
    float increaseInLastTry = 0.0f;  // (last - previous) / target
    LiveTuneStep step = LiveTuneStep::GotBetter;
    // The setting to request next (TryHigher, GoneTooBad, GotBetter), the one
    // to go back to (GoneALittleBad), or the one to keep (TargetReached,
    // NothingChanged). Not clamped yet.
    int qualitySetting = 0;
};

class NvxGmLiveTune {
public:
    static constexpr int SampleRate = 10;  // readings per second for snapshots
    static constexpr const char* QualitySettingKey = "qualitySetting";
    static constexpr const char* LiveTuneEnabledKey = "LiveTuneEnabled";
    static constexpr int kQuickTuneSampleCount = 30;
    static constexpr int kQuickTuneSampleRate = 15;  // readings per second: about 2 s
    static constexpr int kMinQualitySetting = 1;
    static constexpr int kMaxQualitySetting = 10;

    // Registers the start-up work with NvxGm::DoAfterInitialized.
    NvxGmLiveTune();
    virtual ~NvxGmLiveTune();
    NvxGmLiveTune(const NvxGmLiveTune&) = delete;
    NvxGmLiveTune& operator=(const NvxGmLiveTune&) = delete;

    // Raised at every application of a setting, with the setting.
    platform::Event<int> QualitySettingsApplied;
    // True once a final setting is chosen or a stored one applied.
    bool IsTuningCompleted = false;
    // A performance report is being sent.
    bool IsReportInFlight() const { return _reportsInFlight > 0; }
    // Raised with the final setting, the final frame rate and its source.
    platform::Event<int, int, LiveTuneSource> TuningCompleted;

    // The local switch ("LiveTuneEnabled", absent means on) and the server's
    // liveTuneEnabled flag, both.
    bool IsLiveTuneEnabled();
    void SetIsLiveTuneEnabled(bool value);

    // The screen's resolution when tuning started; 0 before (or without) it.
    int InitialWidth() const { return _initialWidth; }
    int InitialHeight() const { return _initialHeight; }

    // One two-second measurement; lowers the setting when the device is far
    // too slow. Never completes the tuning.
    void QuickTune();
    // Measures `duration` seconds (1 or more) at the current setting.
    void TakeSnapshot(int duration);
    // Decides on the last snapshot: final setting, or the next one to try.
    void ApplyResult();
    // Sends "/performance" once the hub is initialized; one report at a time.
    void ReportPerformance(int qualitySetting, int initialFps, int finalFps);

    // Where the tuner stands, for games that drive snapshots and for tests.
    int CurrentQualitySetting() const { return _currentQualitySetting; }
    int PreviousQualitySetting() const { return _previousQualitySetting; }
    int TargetFps() const { return _targetFps; }
    int InitialFps() const { return _initialFps; }
    LiveTuneSource Source() const { return _source; }
    int ReceivedQualitySetting() const { return _receivedQualitySetting; }
    bool IsWaitingForApplyResult() const { return _waitingForApplyResult; }
    bool IsConfigApplied() const { return _isConfigApplied; }
    float FpsOnLastSnapshot() const { return _fpsOnlastSnapshot; }
    float FpsOnPreviousSnapshot() const { return _fpsOnPreviousSnapshot; }
    // The measured average per setting, in the order measured.
    const std::vector<std::pair<int, float>>& Samples() const { return _previousSamples; }

    // averageFps * 9 / targetFps + 1 in single precision, rounded half to even
    // and clamped to 1..10.
    static int CalculateQualitySetting(float averageFps, int targetFps);
    // The decision table of ApplyResult, on L (last), P (previous), C
    // (current setting), Q (previous setting) and the target frame rate.
    static LiveTuneDecision Decide(float lastFps, float previousFps, int currentQualitySetting,
                                   int previousQualitySetting, int targetFps, int minInitialFpsLimit);

    NuvixLog::NvxLog Log{"NvxGmLiveTune", NuvixLog::DebugLevels::Debug};

    const platform::Lifetime& lifetime() const { return _lifetime; }

protected:
    // Clamps to 1..10 and applies; a setting measured before means the search
    // goes in circles, so the best-measured one becomes final.
    virtual void SetQualitySetting(int qualitySetting);

private:
    void OnHubInitialized();
    void LoadConfig();
    bool ApplyRemoteConfig(const NuvixUtils::JsonValue& parameters);
    bool ApplyLocalConfig();
    bool ApplyConfig(int qualitySetting);
    bool CanBeTuned();
    void OnQuickTuneSample(float averageFps);
    void OnSnapshot(float averageFps);
    void ApplyQualitySetting(int qualitySetting);
    void SetFinalQualitySetting(int qualitySetting);
    platform::Routine ReportPerformanceRoutine(OpenReport report, int qualitySetting, int initialFps,
                                               int finalFps);
    int _reportsInFlight = 0;
    void RecordSample(int qualitySetting, float averageFps);
    const std::pair<int, float>* FindSample(int qualitySetting) const;

    int _isLiveTuneEnabled = -1;  // the cached local switch: -1 not read yet, 1 on, else off
    bool _isLiveTuneEnabledFromGameSettings = false;
    LiveTuneSource _source = LiveTuneSource::None;
    int _receivedQualitySetting = 0;
    int _targetFps = 60;
    // At most ten entries, in insertion order: the first of equal maxima wins the loop rule.
    std::vector<std::pair<int, float>> _previousSamples;
    NvxGmFpsSampler _fpsSampler;
    int _initialWidth = 0;
    int _initialHeight = 0;
    int _initialFps = -1;
    float _fpsOnPreviousSnapshot = -1.0f;
    float _fpsOnlastSnapshot = -1.0f;
    bool _waitingForApplyResult = false;
    bool _isConfigApplied = false;
    int _previousQualitySetting = 10;
    int _currentQualitySetting = 10;
    int _minInitialFpsLimit = 20;
    platform::Lifetime _lifetime;
};

}  // namespace NuvixGM
