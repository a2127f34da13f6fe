#pragma once
// Live quality tuning: picks a quality setting from 1 (lowest) to 10
// (highest) from measured frame rates and announces every application of one
// through QualitySettingsApplied; the controller scales the resolution from
// the screen size recorded at start (InitialWidth, InitialHeight). So far it
// carries its start-up work: once the hub is initialized it reads whether
// tuning may run and records the screen size.

#include "gm/services/live_tune_source.hpp"
#include "platform/core/event.hpp"
#include "platform/core/object_ref.hpp"
#include "runtime/log/nvx_log.hpp"

namespace NuvixGM {

class NvxGmLiveTune {
public:
    static constexpr int SampleRate = 10;  // readings per second
    static constexpr const char* QualitySettingKey = "qualitySetting";
    static constexpr const char* LiveTuneEnabledKey = "LiveTuneEnabled";

    // Registers the start-up work with NvxGm::DoAfterInitialized.
    NvxGmLiveTune();
    NvxGmLiveTune(const NvxGmLiveTune&) = delete;
    NvxGmLiveTune& operator=(const NvxGmLiveTune&) = delete;

    // Raised at every application of a setting, with the setting.
    platform::Event<int> QualitySettingsApplied;
    bool IsTuningCompleted = false;
    // Raised with the final setting, the final frame rate and its source.
    platform::Event<int, int, LiveTuneSource> TuningCompleted;

    // The local switch ("LiveTuneEnabled", absent means on) and the server's
    // liveTuneEnabled flag, both.
    bool IsLiveTuneEnabled();
    void SetIsLiveTuneEnabled(bool value);

    // The screen's resolution when tuning started; 0 before (or without) it.
    int InitialWidth() const { return _initialWidth; }
    int InitialHeight() const { return _initialHeight; }

    NuvixLog::NvxLog Log{"NvxGmLiveTune", NuvixLog::DebugLevels::Debug};

    const platform::Lifetime& lifetime() const { return _lifetime; }

private:
    void OnHubInitialized();

    int _isLiveTuneEnabled = -1;  // the cached local switch: -1 not read yet, 1 on, else off
    bool _isLiveTuneEnabledFromGameSettings = false;
    LiveTuneSource _source = LiveTuneSource::None;
    int _initialWidth = 0;
    int _initialHeight = 0;
    platform::Lifetime _lifetime;
};

}  // namespace NuvixGM
