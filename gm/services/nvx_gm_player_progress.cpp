#include "gm/services/nvx_gm_player_progress.hpp"

#include <cstdio>
#include <optional>
#include <utility>

#include "gm/nvx_gm.hpp"
#include "gm/nvx_gm_controller_base.hpp"
#include "gm/nvx_gm_helper.hpp"
#include "gm/value_conversion.hpp"
#include "platform/net/http_request.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/serial/record_json.hpp"
#include "runtime/routines/coroutine_controller.hpp"

namespace NuvixGM {
namespace {

using Models::PlayerProgress;
using NuvixCoroutine::CoroutineController;
using platform::Prefs;

std::string doesNotExist(const std::string& stepName) {
    return "Player progress with key " + stepName + " does NOT exist!";
}

// The collection's array alone: {"ProgressList":[...]} -> [...].
std::string progressArray(std::string json) {
    static constexpr std::string_view kMember = "\"ProgressList\":";
    for (auto at = json.find(kMember); at != std::string::npos; at = json.find(kMember, at)) {
        json.erase(at, kMember.size());
    }
    if (json.size() < 2) return {};
    return json.substr(1, json.size() - 2);
}

}  // namespace

NvxGmPlayerProgress::NvxGmPlayerProgress(bool persistentProgressEnabled)
    : _isPersistent(persistentProgressEnabled) {
    // First of the service's deferred work, so tracking is decided before any deferred send.
    NvxGm::DoAfterInitialized([this](const NvxGm::Parameters&, Models::NvxGmGameSettings& gameSettings) {
        _isTrackProgressActive = gameSettings.TrackProgress();
    });
    // The service lives as long as the hub; the controller's events end with the same engine.
    NvxGmControllerBase::PauseStateChanged().add([this](bool isPaused) { OnPauseStateChanged(isPaused); });
    NvxGmControllerBase::FocusStateChanged().add([this](bool isFocused) { OnFocusStateChanged(isFocused); });

    if (!GameStartTracked()) StartProgress(std::string(GameStartStepName));
    RestoreStoredProgress();
}

void NvxGmPlayerProgress::RestoreStoredProgress() {
    const auto read = [this](const char* key) -> std::optional<ProgressDictionary> {
        std::string error;
        auto stored = platform::fromJson<ProgressDictionary>(Prefs::getString(key), &error);
        // Left in the store as it is: nothing readable is overwritten by this.
        if (!stored) Log.Error(std::string("Stored progress under ") + key + " can NOT be read: " + error);
        return stored;
    };
    if (Prefs::hasKey(PlayerProgressKey)) {
        if (auto stored = read(PlayerProgressKey)) {
            _finalizedPlayerProgressDictionary = std::move(*stored);
            SendProgress();
        }
    }
    if (_isPersistent && Prefs::hasKey(NonFinalizedPlayerProgressKey)) {
        // Replaces a "GameStart" just started: a stored one goes on with its saved time.
        if (auto stored = read(NonFinalizedPlayerProgressKey))
            _nonFinalizedProgressDictionary = std::move(*stored);
    }
}

std::string NvxGmPlayerProgress::LevelStepName(std::int32_t level) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", static_cast<int>(level));
    return std::string("L") + digits;
}

// --- level operations ---------------------------------------------------------

void NvxGmPlayerProgress::StartProgress() { StartProgress(ProgressLevelValue()); }

void NvxGmPlayerProgress::StartProgress(std::int32_t level) {
    if (level < 1) {
        Log.Error("Level can NOT be lower than 1!");
        return;
    }
    if (!GameStartTracked()) {
        // Stored as finished before it is marked done: a kill in between sends it twice
        // rather than never.
        StopProgress(std::string(GameStartStepName), 1);
        SetGameStartTracked(true);
    }
    StartProgress(LevelStepName(level));
}

void NvxGmPlayerProgress::PauseProgress() { PauseProgress(ProgressLevelValue()); }

void NvxGmPlayerProgress::PauseProgress(std::int32_t level) {
    if (level < 1) {
        Log.Error("Level can NOT be lower than 1!");
        return;
    }
    PauseProgress(LevelStepName(level));
}

void NvxGmPlayerProgress::ResumeProgress() { ResumeProgress(ProgressLevelValue()); }

void NvxGmPlayerProgress::ResumeProgress(std::int32_t level) {
    if (level < 1) {
        Log.Error("Level can NOT be lower than 1!");
        return;
    }
    ResumeProgress(LevelStepName(level));
}

void NvxGmPlayerProgress::StopProgress(std::int32_t status) { StopProgress(ProgressLevelValue(), status); }

void NvxGmPlayerProgress::StopProgress(std::int32_t level, std::int32_t status) {
    if (level < 1) {
        Log.Error("Level can NOT be lower than 1!");
        return;
    }
    StopProgress(LevelStepName(level), status);
}

// --- step operations ------------------------------------------------------------

void NvxGmPlayerProgress::StartProgress(const std::string& stepName) {
    PlayerProgress record(stepName);
    Log.Debug("Progress Started: " + stepName);
    AddProgressToNonFinalizedDictionary(std::move(record));
}

void NvxGmPlayerProgress::AddProgressToNonFinalizedDictionary(PlayerProgress record) {
    PlayerProgress* running = _nonFinalizedProgressDictionary.Find(record.stepName);
    if (!running) {
        const std::string name = record.stepName;
        _nonFinalizedProgressDictionary.Add(name, std::move(record));
        return;
    }
    if (_isPersistent) {
        running->Resume();
        return;
    }
    Log.Error("Same progress with key: " + record.stepName + "is ALREADY being tracked!");
}

PlayerProgress* NvxGmPlayerProgress::GetNonFinalizedProgress(const std::string& stepName) {
    PlayerProgress* record = _nonFinalizedProgressDictionary.Find(stepName);
    if (!record) Log.Error(doesNotExist(stepName), "GetNonFinalizedProgress");
    return record;
}

void NvxGmPlayerProgress::PauseProgress(const std::string& stepName) {
    PlayerProgress* record = GetNonFinalizedProgress(stepName);
    if (!record) {
        Log.Error(doesNotExist(stepName), "PauseProgress");
        return;
    }
    record->Pause();
}

void NvxGmPlayerProgress::ResumeProgress(const std::string& stepName) {
    PlayerProgress* record = GetNonFinalizedProgress(stepName);
    if (!record) {
        Log.Error(doesNotExist(stepName), "ResumeProgress");
        return;
    }
    record->Resume();
}

void NvxGmPlayerProgress::StopProgress(const std::string& stepName, std::int32_t status) {
    PlayerProgress* running = GetNonFinalizedProgress(stepName);
    if (!running) {
        Log.Error(doesNotExist(stepName), "StopProgress");
        return;
    }
    Log.Debug("Progress Stopped.Name:" + stepName + " Status:" + std::to_string(status));
    running->Finalize(status);
    PlayerProgress record = std::move(*running);
    _nonFinalizedProgressDictionary.Remove(stepName);
    // The stored running copy must not bring a finished step back after a restart.
    if (_isPersistent && Prefs::hasKey(NonFinalizedPlayerProgressKey)) StoreNonFinalizedProgress();
    SendProgress(std::move(record));
    if (status == 1 && stepName.find('L') != std::string::npos)
        SetProgressLevelValue(ProgressLevelValue() + 1);
}

// --- sending --------------------------------------------------------------------

void NvxGmPlayerProgress::SendProgress(PlayerProgress record) {
    if (CoroutineController::IsCoroutineRunning(SendCoroutineKey)) {
        _waitingToBeSentProgressList.push_back(std::move(record));
        SaveProgress();
        return;
    }
    AddProgressToFinalizedDictionary(record);
    // Stored before the send starts: a process killed during it keeps the step.
    SaveProgress();
    SendProgress();
}

void NvxGmPlayerProgress::AddProgressToFinalizedDictionary(ProgressDictionary& dictionary,
                                                           const PlayerProgress& record) {
    const std::string key = record.Key();
    if (PlayerProgress* merged = dictionary.Find(key)) {
        merged->stepCount += record.stepCount;
        merged->stepDuration += record.stepDuration;
        return;
    }
    dictionary.Add(key, record);
}

void NvxGmPlayerProgress::AddProgressToFinalizedDictionary(const PlayerProgress& record) {
    AddProgressToFinalizedDictionary(_finalizedPlayerProgressDictionary, record);
}

std::vector<PlayerProgress> NvxGmPlayerProgress::GetPlayerProgressList() const {
    return _finalizedPlayerProgressDictionary.Values();
}

void NvxGmPlayerProgress::SendProgress() {
    _playerProgressCollection.ProgressList = GetPlayerProgressList();
    if (_playerProgressCollection.ProgressList.empty()) {
        Log.Error("PlayerProgressCollection is EMPTY", "SendProgress");
        return;
    }
    SendProgress(platform::toJson(_playerProgressCollection));
}

void NvxGmPlayerProgress::SendProgress(std::string json) {
    CoroutineController::StartCoroutine(SendProgressRoutine(std::move(json)), SendCoroutineKey, false);
}

platform::Routine NvxGmPlayerProgress::SendProgressRoutine(std::string json) {
    if (!NvxGm::IsInitialized()) {
        Log.Error("NvxGm is NOT Initialized yet!");
        NvxGm::DoAfterInitialized([this] { SendProgress(); });
        SaveProgress();
        co_return;
    }
    if (!_isTrackProgressActive) {
        Log.Error("Player Progress is disabled in GM. Please enable it.");
        _waitingToBeSentProgressList.clear();
        _nonFinalizedProgressDictionary.Clear();
        _finalizedPlayerProgressDictionary.Clear();
        DeleteProgress();
        co_return;
    }

    platform::WWWForm form = NvxGm::CreateRequest();
    form.addField("playerId", NvxGm::PlayerId());
    form.addField("progress", progressArray(std::move(json)));
    platform::HttpRequest request(NvxGm::NvxGmTrackerUrl() + "/updatePlayerProgress", form);
    request.setTimeout(RequestTimeoutSeconds);
    request.setChunkedTransfer(false);
    request.setUseHttpContinue(false);
    Log.Debug("Sending UpdatePlayerProgress request");
    co_yield platform::Wait::until(request.send());

    NuvixUtils::JsonValue result;
    NvxGmHelper::GetServerResult(request.text(), result);
    const NuvixUtils::JsonValue* code = result.find("ServerReturnCode");
    const std::optional<std::int32_t> returnCode =
        code ? ValueConversion::To<std::int32_t>(*code) : std::nullopt;
    // Only an answer that names a code other than -1 ends the batch; one that
    // names none has not confirmed anything, so it is tried again.
    const bool retry = !returnCode || *returnCode == -1;
    const std::string rejected =
        "UpdatePlayerProgress REJECTED! responseCode: " + std::to_string(request.responseCode()) +
        " errorCode: " + request.text();
    if (retry) {
        Log.Error(rejected);
        SaveProgress();
        CoroutineController::DoAfterGivenTime(
            RetryInterval, [this] { SendProgress(); }, RetryCoroutineKey, true, true);
    } else {
        if (request.responseCode() != 200) Log.Error(rejected);
        _finalizedPlayerProgressDictionary.Clear();
        // A retry still pending would only find nothing to send.
        if (CoroutineController::IsCoroutineRunning(RetryCoroutineKey)) {
            CoroutineController::StopCoroutine(RetryCoroutineKey);
        }
    }

    MergeWaitingProgress();

    if (!retry) {
        if (_finalizedPlayerProgressDictionary.Count() == 0) {
            Prefs::deleteKey(PlayerProgressKey);
        } else {
            // What is left are the steps that waited; the delivered batch leaves the store.
            SaveProgress();
            CoroutineController::DoAfterFixedUpdate([this] { SendProgress(); });
        }
    }
}

void NvxGmPlayerProgress::MergeWaitingProgress() {
    for (const PlayerProgress& record : _waitingToBeSentProgressList) {
        Log.Debug("Adding Waiting Progress: " + record.Key() + " to Finalized Dictionary");
        AddProgressToFinalizedDictionary(record);
    }
    _waitingToBeSentProgressList.clear();
}

// --- storing --------------------------------------------------------------------

void NvxGmPlayerProgress::SaveProgress() {
    if (_waitingToBeSentProgressList.empty()) {
        Prefs::setString(PlayerProgressKey, platform::toJson(_finalizedPlayerProgressDictionary));
        return;
    }
    ProgressDictionary undelivered = _finalizedPlayerProgressDictionary;
    for (const PlayerProgress& record : _waitingToBeSentProgressList) {
        AddProgressToFinalizedDictionary(undelivered, record);
    }
    Prefs::setString(PlayerProgressKey, platform::toJson(undelivered));
}

void NvxGmPlayerProgress::SaveNonFinalizedProgress() {
    for (auto& entry : _nonFinalizedProgressDictionary) entry.second.SaveDuration();
    StoreNonFinalizedProgress();
}

void NvxGmPlayerProgress::StoreNonFinalizedProgress() {
    Prefs::setString(NonFinalizedPlayerProgressKey, platform::toJson(_nonFinalizedProgressDictionary));
}

void NvxGmPlayerProgress::DeleteProgress() {
    if (Prefs::hasKey(PlayerProgressKey)) Prefs::deleteKey(PlayerProgressKey);
    if (_isPersistent && Prefs::hasKey(NonFinalizedPlayerProgressKey))
        Prefs::deleteKey(NonFinalizedPlayerProgressKey);
}

// --- pausing --------------------------------------------------------------------

void NvxGmPlayerProgress::PauseAllProgresses() {
    if (_isPersistent) SaveNonFinalizedProgress();
    for (auto& entry : _nonFinalizedProgressDictionary) entry.second.Pause();
}

void NvxGmPlayerProgress::ResumeAllProgresses() {
    for (auto& entry : _nonFinalizedProgressDictionary) entry.second.Resume();
}

void NvxGmPlayerProgress::OnPauseStateChanged(bool isPaused) {
    if (isPaused) {
        PauseAllProgresses();
    } else {
        ResumeAllProgresses();
    }
}

void NvxGmPlayerProgress::OnFocusStateChanged(bool isFocused) {
    if (isFocused) {
        ResumeAllProgresses();
    } else {
        PauseAllProgresses();
    }
}

// --- stored properties ------------------------------------------------------------

bool NvxGmPlayerProgress::GameStartTracked() const { return Prefs::getInt(GameStartKey, 0) == 1; }
void NvxGmPlayerProgress::SetGameStartTracked(bool value) { Prefs::setInt(GameStartKey, value ? 1 : 0); }
std::int32_t NvxGmPlayerProgress::ProgressLevelValue() const { return Prefs::getInt(ProgressLevel, 1); }
void NvxGmPlayerProgress::SetProgressLevelValue(std::int32_t value) { Prefs::setInt(ProgressLevel, value); }

}  // namespace NuvixGM
