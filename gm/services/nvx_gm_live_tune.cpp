/*
 * Searches for a quality setting at which the device comes near its target frame rate, one
 * measurement at a time. Start-up runs from OnHubInitialized to LoadConfig, which tries a stored
 * setting, then a server setting, then a quick measurement. After that a game alternates
 * TakeSnapshot and ApplyResult: _waitingForApplyResult enforces the turns, and the two latest
 * averages feed Decide. New settings pass through SetQualitySetting, which looks in
 * _previousSamples for loops, and the search ends in SetFinalQualitySetting, where the choice is
 * stored, reported and announced.
 */
#include "gm/services/nvx_gm_live_tune.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "gm/invariant_culture.hpp"
#include "gm/idempotency_key.hpp"
#include "gm/nvx_gm.hpp"
#include "gm/nvx_gm_helper.hpp"
#include "gm/value_conversion.hpp"
#include "platform/app/screen.hpp"
#include "platform/net/http_request.hpp"
#include "platform/prefs/prefs.hpp"
#include "runtime/routines/coroutine_controller.hpp"
#include "runtime/utils/internet_connection_controller.hpp"

namespace NuvixGM {
namespace {

using NuvixCoroutine::CoroutineController;
using NuvixLog::DebugLevels;

// Halves go to the even neighbour (the default rounding mode).
int roundHalfToEven(double value) { return static_cast<int>(std::nearbyint(value)); }

std::string text(float value) { return InvariantCulture::FormatGeneral(value); }

}  // namespace

NvxGmLiveTune::NvxGmLiveTune() {
    NvxGm::DoAfterInitialized([this] { OnHubInitialized(); });
}

NvxGmLiveTune::~NvxGmLiveTune() = default;

// False until OnHubInitialized has copied the server's flag, whatever the local switch says. The
// preference is cached on the first call, so later changes have to go through
// SetIsLiveTuneEnabled, which updates the cache and the stored value together.
bool NvxGmLiveTune::IsLiveTuneEnabled() {
    if (_isLiveTuneEnabled == -1) {
        _isLiveTuneEnabled =
            platform::Prefs::hasKey(LiveTuneEnabledKey) ? platform::Prefs::getInt(LiveTuneEnabledKey, 1) : 1;
    }
    return _isLiveTuneEnabled == 1 && _isLiveTuneEnabledFromGameSettings;
}

void NvxGmLiveTune::SetIsLiveTuneEnabled(bool value) {
    _isLiveTuneEnabled = value ? 1 : 0;
    platform::Prefs::setInt(LiveTuneEnabledKey, _isLiveTuneEnabled);
}

void NvxGmLiveTune::OnHubInitialized() {
    // Must come before the check below, which reads this flag.
    _isLiveTuneEnabledFromGameSettings = NvxGm::GameSettings().LiveTuneEnabled();
    if (!IsLiveTuneEnabled()) return;
    // Read before a setting is applied from here, because listeners scale the screen from this
    // size and a later reading could already be a scaled one.
    const platform::Resolution resolution = platform::Screen::currentResolution();
    _initialWidth = resolution.width;
    _initialHeight = resolution.height;
    _source = LiveTuneSource::None;
    CoroutineController::DoAfterFixedUpdate([this] { LoadConfig(); });
}

void NvxGmLiveTune::LoadConfig() {
    _isConfigApplied = ApplyLocalConfig();
    if (_isConfigApplied) return;
    if (!NuvixUtils::InternetConnectionController::HasConnection()) {
        QuickTune();
        return;
    }
    NvxGm::DoAfterInitialized([this](const NvxGm::Parameters& parameters, Models::NvxGmGameSettings&) {
        _isConfigApplied = ApplyRemoteConfig(parameters);
        if (!_isConfigApplied) QuickTune();
    });
}

bool NvxGmLiveTune::ApplyLocalConfig() {
    // An absent key reads as -1, so a negative value means nothing is stored. A stored 0 or 12
    // passes this test and is brought into range only in SetQualitySetting.
    const int stored = platform::Prefs::getInt(QualitySettingKey, -1);
    if (stored < 0) return false;
    _receivedQualitySetting = stored;
    // Set here and not through SetFinalQualitySetting, so a stored choice is applied without being
    // stored, reported and announced again. From now on CanBeTuned refuses further measurements.
    IsTuningCompleted = true;
    Log.Debug("Local Config will be applied. QualitySetting: " + std::to_string(stored));
    return ApplyConfig(stored);
}

// A missing or malformed value returns false before any state changes, and LoadConfig then falls
// back to QuickTune. Unlike a stored setting, a server setting leaves IsTuningCompleted false, so
// snapshots can still refine it.
bool NvxGmLiveTune::ApplyRemoteConfig(const NuvixUtils::JsonValue& parameters) {
    const NuvixUtils::JsonValue* value = parameters.find(QualitySettingKey);
    if (!value) {
        Log.Debug("Server did NOT return any QualitySetting");
        return false;
    }
    const auto asText = ValueConversion::ToText(*value);
    const auto qualitySetting = asText ? InvariantCulture::ParseInt32(*asText) : std::nullopt;
    if (!qualitySetting) {
        Log.Error("Server returned MALFORMED QualitySetting");
        return false;
    }
    _source = LiveTuneSource::Remote;
    _receivedQualitySetting = *qualitySetting;
    Log.Debug("Received QualitySetting from Server. QualitySetting: " + std::to_string(*qualitySetting));
    return ApplyConfig(*qualitySetting);
}

bool NvxGmLiveTune::ApplyConfig(int qualitySetting) {
    Log.Info("Config will be applied. QualitySetting: " + std::to_string(qualitySetting));
    SetQualitySetting(qualitySetting);
    return true;
}

// The gate for QuickTune and TakeSnapshot. A snapshot that ApplyResult has not handled yet blocks
// the next one, which would otherwise shift the pair of averages that Decide compares.
bool NvxGmLiveTune::CanBeTuned() {
    if (!IsLiveTuneEnabled()) {
        Log.Debug("LiveTune is DISABLED");
        return false;
    }
    if (IsTuningCompleted) {
        Log.Debug("Tuning is already completed");
        return false;
    }
    if (_waitingForApplyResult) {
        Log.Warning("There is unapplied results. Snapshot will NOT be taken");
        return false;
    }
    return true;
}

void NvxGmLiveTune::QuickTune() {
    if (!CanBeTuned()) return;
    Log.Debug("QuickTune is started. Taking sample");
    _fpsSampler.TakeSample(kQuickTuneSampleCount, kQuickTuneSampleRate,
                           [this](float averageFps) { OnQuickTuneSample(averageFps); });
}

void NvxGmLiveTune::OnQuickTuneSample(float averageFps) {
    RecordSample(_currentQualitySetting, averageFps);
    // With a target of 60, an average above 45 keeps the current setting. Exactly 45 does not
    // pass, and gives 45 * 9 / 60 + 1 = 7.75, which is setting 8.
    if (averageFps / static_cast<float>(_targetFps) > 0.75f) {
        Log.Debug("Average FPS: " + text(averageFps) + ", No need to QuickTune!");
        return;
    }
    _initialFps = static_cast<int>(averageFps);
    const int qualitySetting = CalculateQualitySetting(averageFps, _targetFps);
    Log.Debug("QuickTune is finished. Average FPS: " + text(averageFps) +
              ", QualitySetting: " + std::to_string(qualitySetting));
    SetQualitySetting(qualitySetting);
}

void NvxGmLiveTune::TakeSnapshot(int duration) {
    if (!CanBeTuned()) return;
    // The upper limit keeps duration * SampleRate within an int: at 10 readings per second the
    // longest accepted duration is 214748364.
    if (duration < 1 || duration > std::numeric_limits<int>::max() / SampleRate) {
        Log.Error("Snapshot duration must be a positive number of seconds. duration: " +
                  std::to_string(duration));
        return;
    }
    Log.Debug("Taking Snapshot");
    _fpsSampler.TakeSample(duration * SampleRate, SampleRate,
                           [this](float averageFps) { OnSnapshot(averageFps); });
}

void NvxGmLiveTune::OnSnapshot(float averageFps) {
    Log.Debug("## Average FPS: " + text(averageFps));
    RecordSample(_currentQualitySetting, averageFps);
    // The comparison holds for zero and below, so also for the starting value -1. The first
    // snapshot therefore supplies _initialFps, unless a quick measurement that lowered the setting
    // has supplied it already.
    if (_fpsOnlastSnapshot < std::numeric_limits<float>::denorm_min() && _initialFps == -1) {
        _initialFps = static_cast<int>(averageFps);
        Log.Debug("Initial FPS: " + std::to_string(_initialFps));
    }
    // The old average moves over before it is overwritten. After the first snapshot the previous
    // average is thus still -1, which ApplyResult and Decide read as "no previous snapshot".
    _fpsOnPreviousSnapshot = _fpsOnlastSnapshot;
    _fpsOnlastSnapshot = averageFps;
    _waitingForApplyResult = true;
}

// The first average of a setting stands. A repeated snapshot at the same setting still updates
// _fpsOnlastSnapshot in OnSnapshot, but not the value that the loop rule compares.
void NvxGmLiveTune::RecordSample(int qualitySetting, float averageFps) {
    if (FindSample(qualitySetting)) {
        Log.Warning("Sample is ALREADY recorded");
        return;
    }
    _previousSamples.emplace_back(qualitySetting, averageFps);
}

// The pointer leads into _previousSamples and may dangle after the next RecordSample. Both callers
// use it only as a yes or no.
const std::pair<int, float>* NvxGmLiveTune::FindSample(int qualitySetting) const {
    for (const auto& sample : _previousSamples) {
        if (sample.first == qualitySetting) return &sample;
    }
    return nullptr;
}

// Maps 0 fps to setting 1 and the target to setting 10 in a straight line. An average of 30 at a
// target of 60 gives 5.5 and rounds to 6; 5 at a target of 30 gives 2.5 and rounds to 2.
int NvxGmLiveTune::CalculateQualitySetting(float averageFps, int targetFps) {
    const float raw = averageFps * 9.0f / static_cast<float>(targetFps) + 1.0f;
    if (std::isnan(raw)) return kMinQualitySetting;
    // Limits the value to 0..11 before the conversion, because turning an infinite or huge float
    // into an int is undefined. NaN is handled earlier since it compares false with both limits
    // and would get through.
    const float clamped = std::clamp(raw, static_cast<float>(kMinQualitySetting) - 1.0f,
                                     static_cast<float>(kMaxQualitySetting) + 1.0f);
    return std::clamp(roundHalfToEven(clamped), kMinQualitySetting, kMaxQualitySetting);
}

LiveTuneDecision NvxGmLiveTune::Decide(float lastFps, float previousFps, int currentQualitySetting,
                                       int previousQualitySetting, int targetFps, int minInitialFpsLimit) {
    LiveTuneDecision decision;
    decision.targetFps = targetFps;
    // Slow devices aim at 30.
    if (lastFps <= static_cast<float>(minInitialFpsLimit) ||
        (currentQualitySetting <= 5 && lastFps <= static_cast<float>(2 * minInitialFpsLimit))) {
        // With a limit of 20 this applies at 20 fps or less, or at 40 or less once the setting is
        // 5 or lower. ApplyResult keeps the new target, so it does not return to 60 later.
        decision.targetFps = 30;
    }
    const float target = static_cast<float>(decision.targetFps);
    decision.fpsToTarget = lastFps / target;
    decision.increaseInLastTry = (lastFps - previousFps) / target;
    const double fpsToTarget = decision.fpsToTarget;
    const double increase = decision.increaseInLastTry;
    // Settings 10 and 5 give 7.5, rounded to 8. Settings 9 and 8 give 8.5, also rounded to 8,
    // which may be the current setting itself; the branches below then move by one so that the
    // search does not stand still.
    const int midpoint = roundHalfToEven((previousQualitySetting + currentQualitySetting) * 0.5);

    // The order of the tests matters, since this case also meets the next condition. Without a
    // previous snapshot previousFps is -1, and 60 fps at a target of 60 would look like a jump of
    // 61 / 60; the last test rules that out.
    if (fpsToTarget > 0.95 && increase > 0.3 && previousFps >= 0.0f) {
        decision.step = LiveTuneStep::TryHigher;
        decision.qualitySetting = midpoint == currentQualitySetting ? currentQualitySetting + 1 : midpoint;
    } else if (decision.fpsToTarget > 0.9f) {
        decision.step = LiveTuneStep::TargetReached;
        decision.qualitySetting = currentQualitySetting;
    } else if (std::fabs(increase) < 0.05) {
        // At a target of 60 this means a change of less than about 3 fps. The search gives up here
        // even though the target is not reached.
        decision.step = LiveTuneStep::NothingChanged;
        decision.qualitySetting = currentQualitySetting;
    } else if (increase < -0.2) {
        // A loss of more than about 12 fps at a target of 60. Smaller losses fall to the next
        // case.
        decision.step = LiveTuneStep::GoneTooBad;
        decision.qualitySetting = midpoint == currentQualitySetting ? currentQualitySetting - 1 : midpoint;
    } else if (increase < -0.05) {
        decision.step = LiveTuneStep::GoneALittleBad;
        decision.qualitySetting = previousQualitySetting;
    } else {
        decision.step = LiveTuneStep::GotBetter;
        const int suggested = CalculateQualitySetting(lastFps, decision.targetFps);
        // Goes down by at least one. At 40 fps and a target of 60 the suggestion is 7: from
        // setting 8 that is taken, while from setting 7 it would change nothing, so 6 is tried.
        decision.qualitySetting = suggested < currentQualitySetting ? suggested : currentQualitySetting - 1;
    }
    return decision;
}

void NvxGmLiveTune::ApplyResult() {
    if (IsTuningCompleted) {
        Log.Debug("Tuning is already completed");
        return;
    }
    if (!_waitingForApplyResult) {
        Log.Debug("No Snapshot to Apply");
        return;
    }
    if (_isConfigApplied && _fpsOnPreviousSnapshot < 0.0f) {
        // After a stored or remote setting the first snapshot is only the baseline.
        Log.Debug("Config applied but previous snapshot is NOT available. Wait for next capture.");
        // Cleared although nothing was decided, so that CanBeTuned admits the next snapshot, which
        // then moves this average into _fpsOnPreviousSnapshot.
        _waitingForApplyResult = false;
        return;
    }
    // Cleared before the events below are raised, so a listener that asks for the next snapshot at
    // once is not turned away.
    _waitingForApplyResult = false;

    const LiveTuneDecision decision =
        Decide(_fpsOnlastSnapshot, _fpsOnPreviousSnapshot, _currentQualitySetting, _previousQualitySetting,
               _targetFps, _minInitialFpsLimit);
    // Stored before the switch, because ApplyQualitySetting uses _targetFps as the frame-rate cap.
    _targetFps = decision.targetFps;
    if (Log.Shows(DebugLevels::Debug)) {
        Log.Debug("FpsToTarget: " + text(decision.fpsToTarget) +
                  ",\nIncreaseInLastTry: " + text(decision.increaseInLastTry) +
                  ",\nFpsOnPreviousSnapshot: " + text(_fpsOnPreviousSnapshot) +
                  ",\nCurrentQualitySetting: " + std::to_string(_currentQualitySetting));
    }

    switch (decision.step) {
    case LiveTuneStep::TryHigher:
        Log.Debug("Target FPS is reached. But There was too big difference try higher value");
        SetQualitySetting(decision.qualitySetting);
        break;
    case LiveTuneStep::TargetReached:
        Log.Debug("Target FPS is reached");
        SetFinalQualitySetting(_currentQualitySetting);
        break;
    case LiveTuneStep::NothingChanged:
        Log.Debug("Nothing changed on last try, stay! targetFrameRate:" + text(_fpsOnlastSnapshot));
        SetFinalQualitySetting(_currentQualitySetting);
        break;
    case LiveTuneStep::GoneTooBad:
        Log.Debug("Gone too bad, try lower value");
        SetQualitySetting(decision.qualitySetting);
        break;
    case LiveTuneStep::GoneALittleBad:
        Log.Debug("Gone a little bad, go back and stay");
        SetQualitySetting(decision.qualitySetting);
        // When going back hit a measured setting, the loop rule has made the best one final
        // already.
        SetFinalQualitySetting(_currentQualitySetting);
        break;
    case LiveTuneStep::GotBetter:
        Log.Debug("Got better");
        SetQualitySetting(decision.qualitySetting);
        break;
    }
}

void NvxGmLiveTune::SetQualitySetting(int qualitySetting) {
    int setting = std::clamp(qualitySetting, kMinQualitySetting, kMaxQualitySetting);
    // The current setting usually has a sample by now, so without this exit a repeated request
    // would count as a loop. It also catches a request for 11 at setting 10 or for 0 at setting 1,
    // which the clamp turns into the current one.
    if (setting == _currentQualitySetting) {
        ApplyQualitySetting(_currentQualitySetting);
        return;
    }
    bool finalize = false;
    if (FindSample(setting)) {
        Log.Debug("We are in a loop, choose best sample and continue");
        std::pair<int, float> best{0, 0.0f};
        // With samples of 28 fps at setting 10 and 50 fps at setting 6, a request for 10 ends at
        // setting 6.
        for (const auto& sample : _previousSamples) {
            if (sample.second > best.second) best = sample;
        }
        Log.Debug("## BEST SAMPLE: QualitySetting: " + std::to_string(best.first) +
                  ", FPS: " + text(best.second));
        // Every recorded setting is in 1..10; the clamp only guards the impossible empty maximum.
        setting = std::clamp(best.first, kMinQualitySetting, kMaxQualitySetting);
        // SetFinalQualitySetting takes the final frame rate from this field, so it has to match
        // the chosen sample and not the latest snapshot.
        _fpsOnlastSnapshot = best.second;
        finalize = true;
    }
    Log.Debug("Set QualitySetting: " + std::to_string(setting));
    _previousQualitySetting = _currentQualitySetting;
    _currentQualitySetting = setting;
    ApplyQualitySetting(setting);
    // Comes after the setting is applied, because both calls set the frame-rate cap and the final
    // one has to win.
    if (finalize) SetFinalQualitySetting(setting);
}

void NvxGmLiveTune::ApplyQualitySetting(int qualitySetting) {
    platform::Screen::setTargetFrameRate(_targetFps);
    platform::Screen::setVSyncCount(0);
    QualitySettingsApplied.raise(qualitySetting);
}

void NvxGmLiveTune::SetFinalQualitySetting(int qualitySetting) {
    // Finalizing twice would store, report and announce the same decision twice.
    if (IsTuningCompleted) return;
    // Set before the report and the event, so that a listener calling back in finds the tuning
    // closed.
    IsTuningCompleted = true;
    Log.Info("Best value for Quality Setting is: " + std::to_string(qualitySetting) +
             ", best FPS available: " + text(_fpsOnlastSnapshot));
    platform::Prefs::setInt(QualitySettingKey, qualitySetting);
    // The fraction is cut off: 58.9 becomes 58, which is then the cap as well as the reported and
    // announced value.
    const int finalFps = static_cast<int>(_fpsOnlastSnapshot);
    platform::Screen::setTargetFrameRate(finalFps);
    // When nothing was received the field is still 0, which no setting in 1..10 equals, so the
    // source becomes Runtime.
    if (qualitySetting != _receivedQualitySetting) _source = LiveTuneSource::Runtime;
    CoroutineController::StartCoroutine(
        ReportPerformanceRoutine(OpenReport(_reportsInFlight), qualitySetting, _initialFps, finalFps));
    TuningCompleted.raise(qualitySetting, finalFps, _source);
}

void NvxGmLiveTune::ReportPerformance(int qualitySetting, int initialFps, int finalFps) {
    CoroutineController::StartCoroutine(
        ReportPerformanceRoutine(OpenReport(_reportsInFlight), qualitySetting, initialFps, finalFps));
}

platform::Routine NvxGmLiveTune::ReportPerformanceRoutine(OpenReport report, int qualitySetting,
                                                          int initialFps, int finalFps) {
    SKYDIVE_ROUTINE;
    // A routine's parameters live as long as its frame, which can outlast the body. A local is
    // destroyed at each co_return too.
    const OpenReport inFlight = std::move(report);  // closes where the body ends
    if (!NvxGm::IsInitialized()) {
        Log.Error("NvxGm is NOT Initialized yet!");
        co_return;
    }
    const NvxGmConfig* config = NvxGm::Config();
    if (Log.Shows(DebugLevels::Debug)) {
        Log.Debug("PerformanceReport:\nplayerId:" + std::to_string(NvxGm::PlayerId()) + "\ngameId: " +
                  std::to_string(config->GameId()) + "\nqualitySetting: " + std::to_string(qualitySetting) +
                  "\ninitialFps: " + std::to_string(initialFps) + "\nfinalFps: " + std::to_string(finalFps));
    }
    platform::WWWForm form = NvxGm::CreateRequest();
    form.addField("deviceModel", config->DeviceModel());
    form.addField("deviceOs", config->DeviceOs());
    form.addField("qualitySetting", std::int64_t{qualitySetting});
    form.addField("initialFps", std::int64_t{initialFps});
    form.addField("finalFps", std::int64_t{finalFps});

    platform::HttpRequest request(NvxGm::NvxGmTrackerUrl() + "/performance", form);
    IdempotencyKey::Apply(request, IdempotencyKey::New());
    request.setChunkedTransfer(false);
    request.setUseHttpContinue(false);
    co_yield platform::Wait::until(request.send());

    // A rejected report is logged and not sent again from here. The final setting does not depend
    // on it, as it is stored before this routine is started.
    if (request.responseCode() != 200) {
        Log.Error("Performance report REJECTED! responseCode: " + std::to_string(request.responseCode()) +
                  " errorCode: " + request.text());
        co_return;
    }
    NuvixUtils::JsonValue result;
    // Status 200 alone is not taken as success; GetServerResult has to accept the body too.
    if (NvxGmHelper::GetServerResult(request.text(), result)) Log.Info("Performance report is sent!");
}

}  // namespace NuvixGM
