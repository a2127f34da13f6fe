#include "gm/services/nvx_gm_player_progress.hpp"

#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>

#include "gm/nvx_gm.hpp"
#include "gm/nvx_gm_controller_base.hpp"
#include "gm/idempotency_key.hpp"
#include "gm/nvx_gm_helper.hpp"
#include "gm/resend_timer.hpp"
#include "gm/services/stored_player_progress.hpp"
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
    // The search goes on from the same position, since erasing has moved the following text there.
    // A step name cannot match by accident, because quotes inside a JSON string are escaped.
    for (auto at = json.find(kMember); at != std::string::npos; at = json.find(kMember, at)) {
        json.erase(at, kMember.size());
    }
    // Without two characters there is no outer pair of braces to cut, and size() - 2 would wrap
    // around.
    if (json.size() < 2) return {};
    return json.substr(1, json.size() - 2);
}

}  // namespace

NvxGmPlayerProgress::NvxGmPlayerProgress(bool persistentProgressEnabled)
    : _isPersistent(persistentProgressEnabled) {
    // First of the service's deferred work, so tracking is decided before any deferred send.
    NvxGm::DoAfterInitialized([this](const NvxGm::Parameters&, Models::NvxGmGameSettings& gameSettings) {
        // Until this runs, SendProgress does not take a batch; finished steps wait in the
        // dictionary.
        _isTrackProgressActive = gameSettings.TrackProgress();
    });
    // The service lives as long as the hub; the controller's events end with the same engine.
    NvxGmControllerBase::PauseStateChanged().add([this](bool isPaused) { OnPauseStateChanged(isPaused); });
    NvxGmControllerBase::FocusStateChanged().add([this](bool isFocused) { OnFocusStateChanged(isFocused); });

    // Comes before the restore, which may replace this fresh step with a stored one that already
    // has time on it.
    if (!GameStartTracked()) StartProgress(std::string(GameStartStepName));
    RestoreStoredProgress();
}

// The reason a restored step cannot be used, or nothing.
std::optional<std::string> NvxGmPlayerProgress::CheckRestored(const PlayerProgress& record, bool finished) {
    const std::string& name = record.stepName;
    bool validName = name == GameStartStepName;
    // At least four characters, because LevelStepName pads to three digits after the 'L'.
    if (!validName && name.size() >= 4 && name[0] == 'L') {
        std::int32_t level = 0;
        const auto [end, error] = std::from_chars(name.data() + 1, name.data() + name.size(), level);
        // Formatting the number again must give the same name. "L007" passes; "L0007" also reads
        // as 7 but formats to "L007", so it is refused. This keeps two spellings of one level from
        // being counted apart.
        validName = error == std::errc() && end == name.data() + name.size() && level >= 1 &&
                    LevelStepName(level) == name;
    }
    if (!validName) return "the step name \"" + name + "\" is no step of the game";
    if (record.stepDuration < 0) return name + " has a negative stepDuration";
    // Finished and running records are told apart by their counters: a finished one has been
    // counted at least once, a running one still has zero in both stepCount and status.
    if (finished && record.stepCount < 1) return name + " is finished with a stepCount below 1";
    if (!finished && (record.stepCount != 0 || record.status != 0))
        return name + " is running but counted as finished";
    return std::nullopt;
}

void NvxGmPlayerProgress::RestoreStoredProgress() {
    std::vector<PlayerProgress> unusable;
    const auto usable = [&](const PlayerProgress& record, const std::string* key) {
        std::optional<std::string> why = CheckRestored(record, true);
        if (!why && key && *key != record.Key()) why = "the key " + *key + " does not match " + record.Key();
        if (!why) return true;
        Log.Error("Stored progress step can NOT be used: " + *why);
        unusable.push_back(record);
        return false;
    };

    const bool hasStored = Prefs::hasKey(PlayerProgressKey);
    bool readable = false;
    ProgressDictionary all;
    std::optional<Models::ProgressBatch> earlier;
    if (hasStored) {
        const std::string text = Prefs::getString(PlayerProgressKey);
        std::string error;
        // The dictionary's own reader: a key stored twice keeps its later value, and keys
        // and values of different lengths leave it empty.
        if (auto stored = platform::fromJson<ProgressDictionary>(text, &error)) {
            readable = true;
            for (const auto& [key, record] : *stored) {
                if (usable(record, &key)) all.Add(key, record);
            }
            if (auto old = platform::fromJson<Models::EarlierStoredProgressRequest>(text))
                earlier = old->sending;
        } else {
            // Left in the store as it is: nothing readable is overwritten by this.
            Log.Error(std::string("Stored progress under ") + PlayerProgressKey +
                      " can NOT be read: " + error);
        }
    }
    std::optional<Models::StoredProgressRequest> request;
    if (Prefs::hasKey(PlayerProgressRequestKey)) {
        std::string error;
        request = platform::fromJson<Models::StoredProgressRequest>(
            Prefs::getString(PlayerProgressRequestKey), &error);
        if (!request)
            Log.Error(std::string("Stored progress request under ") + PlayerProgressRequestKey +
                      " can NOT be read: " + error);
    }

    if (readable && earlier) {
        // An earlier build kept the request on the wire apart from the dictionary: it
        // moves under its own key first, then the dictionary lists its steps too. A kill
        // in between finds the earlier form still there and moves it again.
        Models::ProgressBatch batch;
        batch.idempotencyKey = IdempotencyKey::KeepOrNew(earlier->idempotencyKey);
        for (const PlayerProgress& record : earlier->progress) {
            if (usable(record, nullptr)) batch.progress.push_back(record);
        }
        _finalizedPlayerProgressDictionary = std::move(all);
        if (!batch.progress.empty()) _sendingBatch = std::move(batch);
        StoreRequest();
        StoreUndeliveredProgress();
    } else if (request && request->remaining) {
        // Answered for good before the kill: what is left is known.
        for (const PlayerProgress& record : *request->remaining) {
            if (usable(record, nullptr)) AddProgressToFinalizedDictionary(record);
        }
        SaveProgress();
    } else if (request && readable) {
        _sendingBatch = RestoreRequest(*request, all);
        _finalizedPlayerProgressDictionary = std::move(all);
        if (!_sendingBatch) {
            Log.Error(std::string("Stored progress request under ") + PlayerProgressRequestKey +
                      " is not listed in " + PlayerProgressKey + "; it is not sent again.");
            Prefs::deleteKey(PlayerProgressRequestKey);
        }
    } else {
        _finalizedPlayerProgressDictionary = std::move(all);
    }
    if (!unusable.empty()) {
        // Aside first, out of the pending set after: a kill in between keeps both.
        SetAside(unusable, "unusable when restored");
        SaveProgress();
    }
    if (readable) SendProgress();
    if (_isPersistent && Prefs::hasKey(NonFinalizedPlayerProgressKey)) {
        std::string error;
        auto stored =
            platform::fromJson<ProgressDictionary>(Prefs::getString(NonFinalizedPlayerProgressKey), &error);
        if (!stored) {
            Log.Error(std::string("Stored progress under ") + NonFinalizedPlayerProgressKey +
                      " can NOT be read: " + error);
            return;
        }
        // Replaces a "GameStart" just started: a stored one goes on with its saved time.
        _nonFinalizedProgressDictionary.Clear();
        for (const auto& [key, record] : *stored) {
            std::optional<std::string> why = CheckRestored(record, false);
            if (!why && key != record.stepName) why = "the key " + key + " does not match " + record.stepName;
            if (why) {
                Log.Error("Stored running progress step can NOT be used: " + *why);
                continue;
            }
            _nonFinalizedProgressDictionary.Add(key, record);
        }
    }
}

std::optional<Models::ProgressBatch> NvxGmPlayerProgress::RestoreRequest(
    const Models::StoredProgressRequest& stored, ProgressDictionary& all) {
    // The dictionary lists the request's steps as long as it is on the wire; one that does
    // not was rewritten by another build (which sent them itself), and the request is stale.
    ProgressDictionary rest = all;
    for (const PlayerProgress& record : stored.progress) {
        if (CheckRestored(record, true)) return std::nullopt;
        PlayerProgress* listed = rest.Find(record.Key());
        if (!listed || listed->stepCount < record.stepCount || listed->stepDuration < record.stepDuration ||
            (listed->stepCount == record.stepCount && listed->stepDuration != record.stepDuration))
            return std::nullopt;
        listed->stepCount -= record.stepCount;
        listed->stepDuration -= record.stepDuration;
        if (listed->stepCount == 0) rest.Remove(record.Key());
    }
    if (stored.progress.empty()) return std::nullopt;
    all = std::move(rest);
    Models::ProgressBatch batch;
    // Damaged: the request is new to the tracker anyway.
    batch.idempotencyKey = IdempotencyKey::KeepOrNew(stored.idempotencyKey);
    batch.progress = stored.progress;
    return batch;
}

// Level 7 becomes "L007" and level 1000 becomes "L1000". Sixteen characters hold any 32-bit number
// with sign and terminator. CheckRestored depends on this exact form, so changing it would make
// stored steps unusable.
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
    // The first level to start ends the start step, with status 1. Afterwards the flag keeps this
    // block from running again, in later sessions too.
    if (!GameStartTracked()) {
        // Stored as finished before it is marked done: a kill in between sends it twice
        // rather than never.
        StopProgress(std::string(GameStartStepName), 1);
        SetGameStartTracked(true);
    }
    StartProgress(LevelStepName(level));
}

// Overloads without a level read the stored level at the time of the call, so the same call can
// mean another level once one has been completed.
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

// A single number is the status here, whereas in StartProgress, PauseProgress and ResumeProgress
// it is the level.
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
        // Copied first: passing record.stepName together with the moved record could hand over a
        // name that has already been emptied.
        const std::string name = record.stepName;
        _nonFinalizedProgressDictionary.Add(name, std::move(record));
        return;
    }
    if (_isPersistent) {
        // With persistence the step may have been restored from the last session, so starting it
        // again continues its time and the new record is discarded. Without persistence a second
        // start is an error and the first one keeps running.
        running->Resume();
        return;
    }
    Log.Error("Same progress with key: " + record.stepName + "is ALREADY being tracked!");
}

// Returns null for an unknown step, after logging it; callers add a line under their own name. The
// pointer leads into the dictionary, so it must not be used after the entry is removed.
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
    // Finalized while still in the dictionary, then moved out before Remove, which ends the life
    // of the entry that running points to.
    running->Finalize(status);
    PlayerProgress record = std::move(*running);
    _nonFinalizedProgressDictionary.Remove(stepName);
    // The stored running copy must not bring a finished step back after a restart.
    if (_isPersistent && Prefs::hasKey(NonFinalizedPlayerProgressKey)) StoreNonFinalizedProgress();
    SendProgress(std::move(record));
    // Status 1 on a name containing 'L', as LevelStepName makes them, moves the stored level on,
    // say from 5 to 6. The next StartProgress() without a level then begins level 6.
    if (status == 1 && stepName.find('L') != std::string::npos) {
        const std::int32_t level = ProgressLevelValue();
        if (level == std::numeric_limits<std::int32_t>::max()) {
            // One more would wrap to a negative level and refuse every later start.
            Log.Error("Progress level can NOT go above 2147483647; it stays there.");
        } else {
            SetProgressLevelValue(level + 1);
        }
    }
}

// --- sending --------------------------------------------------------------------

void NvxGmPlayerProgress::SendProgress(PlayerProgress record) {
    if (CoroutineController::IsCoroutineRunning(SendCoroutineKey)) {
        _waitingToBeSentProgressList.push_back(std::move(record));
        // Stored at once all the same: a process killed during the send keeps the step.
        SaveProgress();
        return;
    }
    AddProgressToFinalizedDictionary(record);
    // Stored before the send starts: a process killed during it keeps the step.
    SaveProgress();
    SendProgress();
}

// Adds count and duration of record to into and leaves the other fields of into alone. Returns
// false if either sum had to be cut off; the other one is still added in full.
bool NvxGmPlayerProgress::MergeProgress(PlayerProgress& into, const PlayerProgress& record) const {
    // Sums past the 32-bit range would wrap: the entry stops at the largest value instead.
    const auto add = [](std::int32_t& total, std::int32_t more) {
        // Added in 64 bits, where two 32-bit values cannot overflow. 2147483600 + 100 is then seen
        // to be too large and becomes 2147483647.
        const std::int64_t sum = std::int64_t{total} + std::int64_t{more};
        const bool over = sum > std::numeric_limits<std::int32_t>::max();
        total = over ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(sum);
        return !over;
    };
    const bool countFits = add(into.stepCount, record.stepCount);
    // Computed separately from the count: joining both calls with && would skip the duration once
    // the count is full.
    const bool durationFits = add(into.stepDuration, record.stepDuration);
    if (!countFits || !durationFits) {
        Log.Error("Progress " + into.Key() + " can NOT hold more: its " +
                  (countFits ? "stepDuration" : "stepCount") + " stays at 2147483647");
    }
    return countFits && durationFits;
}

// Takes the dictionary as a parameter so that SetAside can merge by the same rules. Two records
// with the same key and a stepCount of 1 each become one entry with 2.
void NvxGmPlayerProgress::AddProgressToFinalizedDictionary(ProgressDictionary& dictionary,
                                                           const PlayerProgress& record) const {
    const std::string key = record.Key();
    if (PlayerProgress* merged = dictionary.Find(key)) {
        MergeProgress(*merged, record);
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
    // A request with no readable answer goes again, unchanged, when its resend is due;
    // what finished meanwhile waits for the request after it.
    if (_sendingBatch && _resendPending) return;
    if (!_sendingBatch && _finalizedPlayerProgressDictionary.Count() == 0) {
        Log.Error("PlayerProgressCollection is EMPTY", "SendProgress");
        return;
    }
    // The request is fixed now, so a step finished in this same frame goes into the next one.
    // A send routine already running refuses this one (the scheduler says so).
    if (!_sendingBatch && !CoroutineController::IsCoroutineRunning(SendCoroutineKey) &&
        NvxGm::IsInitialized() && _isTrackProgressActive)
        TakeNextBatch();
    CoroutineController::StartCoroutine(SendProgressRoutine(), SendCoroutineKey, false);
}

// Must not be called while a batch exists, because that batch would be overwritten; both callers
// test for it.
void NvxGmPlayerProgress::TakeNextBatch() {
    // The key is made with the request and stored with it.
    Models::ProgressBatch batch;
    batch.idempotencyKey = IdempotencyKey::New();
    batch.progress = GetPlayerProgressList();
    _finalizedPlayerProgressDictionary.Clear();
    _sendingBatch = std::move(batch);
    // One write stores the new batch and the emptied dictionary together, so after a kill the
    // steps are found in one place and not in both.
    SaveProgress();
}

platform::Routine NvxGmPlayerProgress::SendProgressRoutine() {
    SKYDIVE_ROUTINE;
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
        _sendingBatch.reset();
        _resendPending = false;
        DeleteProgress();
        co_return;
    }
    if (!_sendingBatch) {
        // Emptied since the send was asked for (sent by an earlier routine, say): what
        // finished since goes in the next one.
        if (_finalizedPlayerProgressDictionary.Count() == 0) {
            MergeWaitingProgress();
            if (_finalizedPlayerProgressDictionary.Count() > 0)
                CoroutineController::DoAfterFixedUpdate([this] { SendProgress(); });
            co_return;
        }
        TakeNextBatch();
    }

    _playerProgressCollection.ProgressList = _sendingBatch->progress;
    platform::WWWForm form = NvxGm::CreateRequest();
    form.addField("playerId", NvxGm::PlayerId());
    form.addField("progress", progressArray(platform::toJson(_playerProgressCollection)));
    platform::HttpRequest request(NvxGm::NvxGmTrackerUrl() + "/updatePlayerProgress", form);
    IdempotencyKey::Apply(request, _sendingBatch->idempotencyKey);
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
    const std::string rejected =
        "UpdatePlayerProgress REJECTED! responseCode: " + std::to_string(request.responseCode()) +
        " errorCode: " + request.text();
    const auto resendLater = [this] {
        ResendTimer::After(
            RetryInterval,
            [this] {
                _resendPending = false;
                SendProgress();
            },
            RetryCoroutineKey, true);
    };
    if (!returnCode) {
        // No answer, or one that names no code: the tracker may have stored it, so only
        // this same request, with its key, may go again.
        Log.Error(rejected);
        MergeWaitingProgress();
        SaveProgress();
        _resendPending = true;
        resendLater();
        co_return;
    }
    if (*returnCode == -1) {
        // The tracker took nothing: the steps go back among the finished ones, merged
        // with what finished since, for a new request.
        Log.Error(rejected);
        ProgressDictionary merged;
        for (const PlayerProgress& record : _sendingBatch->progress)
            AddProgressToFinalizedDictionary(merged, record);
        for (const auto& entry : _finalizedPlayerProgressDictionary)
            AddProgressToFinalizedDictionary(merged, entry.second);
        _finalizedPlayerProgressDictionary = std::move(merged);
        _sendingBatch.reset();
        SaveProgress();
        resendLater();
        MergeWaitingProgress();
        SaveProgress();
        co_return;
    }
    if (request.responseCode() != 200) Log.Error(rejected);
    if (*returnCode != 0)
        SetAside(_sendingBatch->progress,
                 "refused by the tracker (code " + std::to_string(*returnCode) + ")");
    MergeWaitingProgress();
    FinishRequest();
    // A retry still pending would only find nothing to send.
    if (CoroutineController::IsCoroutineRunning(RetryCoroutineKey))
        CoroutineController::StopCoroutine(RetryCoroutineKey);
    // What finished meanwhile goes out once this routine has ended.
    if (_finalizedPlayerProgressDictionary.Count() > 0)
        CoroutineController::DoAfterFixedUpdate([this] { SendProgress(); });
}

void NvxGmPlayerProgress::MergeWaitingProgress() {
    for (const PlayerProgress& record : _waitingToBeSentProgressList) {
        Log.Debug("Adding Waiting Progress: " + record.Key() + " to Finalized Dictionary");
        AddProgressToFinalizedDictionary(record);
    }
    _waitingToBeSentProgressList.clear();
}

void NvxGmPlayerProgress::FinishRequest() {
    if (!_sendingBatch) return;
    Models::StoredProgressRequest answered;
    answered.idempotencyKey = _sendingBatch->idempotencyKey;
    answered.progress = _sendingBatch->progress;
    _sendingBatch.reset();
    answered.remaining.emplace(UndeliveredProgress().Values());
    Prefs::setString(PlayerProgressRequestKey, platform::toJson(answered));
    SaveProgress();
}

void NvxGmPlayerProgress::SetAside(const std::vector<PlayerProgress>& records, const std::string& why) {
    if (records.empty()) return;
    // Starts from what is already set aside, so earlier entries are kept and equal keys are merged
    // instead of replaced.
    ProgressDictionary aside = DroppedProgress();
    std::string names;
    for (const PlayerProgress& record : records) {
        AddProgressToFinalizedDictionary(aside, record);
        names += (names.empty() ? "" : ", ") + record.Key() + " x" + std::to_string(record.stepCount) + " " +
                 std::to_string(record.stepDuration) + " s";
    }
    Prefs::setString(DroppedPlayerProgressKey, platform::toJson(aside));
    Log.Error("Progress NOT delivered, " + why + "; kept under " + DroppedPlayerProgressKey + ": " + names);
}

// Gives an empty dictionary both when nothing is set aside and when the stored text cannot be
// read.
NvxGmPlayerProgress::ProgressDictionary NvxGmPlayerProgress::DroppedProgress() const {
    if (!Prefs::hasKey(DroppedPlayerProgressKey)) return {};
    auto stored = platform::fromJson<ProgressDictionary>(Prefs::getString(DroppedPlayerProgressKey));
    return stored ? std::move(*stored) : ProgressDictionary();
}

void NvxGmPlayerProgress::ResendDroppedProgress() {
    const ProgressDictionary dropped = DroppedProgress();
    if (dropped.Count() == 0) return;
    // Merged with whatever has finished since, so these steps go out in a new batch with a new
    // key, not under the one that was refused.
    for (const auto& entry : dropped) AddProgressToFinalizedDictionary(entry.second);
    // In the pending set first, out of the aside key after: a kill in between keeps both.
    SaveProgress();
    Prefs::deleteKey(DroppedPlayerProgressKey);
    // If a send is running, its end picks these steps up. Otherwise one starts now, with a batch
    // waiting for its resend going first.
    if (!CoroutineController::IsCoroutineRunning(SendCoroutineKey)) SendProgress();
}

// --- storing --------------------------------------------------------------------

NvxGmPlayerProgress::ProgressDictionary NvxGmPlayerProgress::UndeliveredProgress() const {
    ProgressDictionary all;
    if (_sendingBatch) {
        for (const PlayerProgress& record : _sendingBatch->progress)
            AddProgressToFinalizedDictionary(all, record);
    }
    for (const auto& entry : _finalizedPlayerProgressDictionary)
        AddProgressToFinalizedDictionary(all, entry.second);
    for (const PlayerProgress& record : _waitingToBeSentProgressList)
        AddProgressToFinalizedDictionary(all, record);
    return all;
}

void NvxGmPlayerProgress::SaveProgress() {
    StoreUndeliveredProgress();
    StoreRequest();
}

void NvxGmPlayerProgress::StoreUndeliveredProgress() {
    ProgressDictionary all = UndeliveredProgress();
    if (all.Count() == 0) {
        if (Prefs::hasKey(PlayerProgressKey)) Prefs::deleteKey(PlayerProgressKey);
        return;
    }
    Prefs::setString(PlayerProgressKey, platform::toJson(all));
}

void NvxGmPlayerProgress::StoreRequest() {
    if (!_sendingBatch) {
        if (Prefs::hasKey(PlayerProgressRequestKey)) Prefs::deleteKey(PlayerProgressRequestKey);
        return;
    }
    Models::StoredProgressRequest stored;
    stored.idempotencyKey = _sendingBatch->idempotencyKey;
    stored.progress = _sendingBatch->progress;
    Prefs::setString(PlayerProgressRequestKey, platform::toJson(stored));
}

// SaveDuration brings the time up to date in the records before they are written. StopProgress
// uses StoreNonFinalizedProgress alone, as it only has to remove a step from the stored copy.
void NvxGmPlayerProgress::SaveNonFinalizedProgress() {
    for (auto& entry : _nonFinalizedProgressDictionary) entry.second.SaveDuration();
    StoreNonFinalizedProgress();
}

void NvxGmPlayerProgress::StoreNonFinalizedProgress() {
    Prefs::setString(NonFinalizedPlayerProgressKey, platform::toJson(_nonFinalizedProgressDictionary));
}

void NvxGmPlayerProgress::DeleteProgress() {
    if (Prefs::hasKey(PlayerProgressRequestKey)) Prefs::deleteKey(PlayerProgressRequestKey);
    if (Prefs::hasKey(PlayerProgressKey)) Prefs::deleteKey(PlayerProgressKey);
    if (Prefs::hasKey(DroppedPlayerProgressKey)) Prefs::deleteKey(DroppedPlayerProgressKey);
    if (_isPersistent && Prefs::hasKey(NonFinalizedPlayerProgressKey))
        Prefs::deleteKey(NonFinalizedPlayerProgressKey);
}

// --- pausing --------------------------------------------------------------------

void NvxGmPlayerProgress::PauseAllProgresses() {
    // An app in the background can be ended without notice, so running steps are written on the
    // way out. Without persistence they live in memory only.
    if (_isPersistent) SaveNonFinalizedProgress();
    for (auto& entry : _nonFinalizedProgressDictionary) entry.second.Pause();
}

void NvxGmPlayerProgress::ResumeAllProgresses() {
    for (auto& entry : _nonFinalizedProgressDictionary) entry.second.Resume();
}

// Pause and focus changes lead to the same two methods, and one switch to another app can raise
// both. Pausing or resuming twice in a row therefore has to be harmless.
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
// A missing entry means level 1. A value below 1 is replaced in the result but not in the store,
// so the message returns on each read until a completed level writes a new value.
std::int32_t NvxGmPlayerProgress::ProgressLevelValue() {
    const std::int32_t level = Prefs::getInt(ProgressLevel, 1);
    if (level >= 1) return level;
    // Written by a build whose level wrapped: level 1 again, rather than no level at all.
    Log.Error("Stored progress level " + std::to_string(level) + " is below 1; level 1 is used.");
    return 1;
}
void NvxGmPlayerProgress::SetProgressLevelValue(std::int32_t value) { Prefs::setInt(ProgressLevel, value); }

}  // namespace NuvixGM
