#pragma once
// Player progress tracking: how long the player spends in each step of the
// game ("GameStart" from the first launch to the first level, then every
// level attempt L001, L002, ...), reported to the tracker
// ("/updatePlayerProgress"). The hub creates the one instance.
//
//     NvxGm::PlayerProgress()->StartProgress();   // the level's first frame
//     NvxGm::PlayerProgress()->StopProgress(1);   // won: the next start is the next level
//     NvxGm::PlayerProgress()->StopProgress(0);   // replayed
//
// Finished steps are merged per step and outcome and kept under
// "gmPlayerProgress" from the moment they finish until the tracker has
// accepted them, so neither a rejected send nor a killed process loses one.
// Each request carries an Idempotency-Key. An answer of -1 (the tracker took
// nothing) puts its steps back among the finished ones, merged, for a new
// request 10 s later; a request with no answer or an unreadable one may have
// been stored, so it is resent unchanged, with its key, every 10 s of real
// time, and steps finished meanwhile wait for the next request. The request
// on the wire is stored under "gmPlayerProgressRequest", so a resend after a
// restart carries its key too. Steps the tracker refused for good are kept
// under "gmDroppedPlayerProgress" (see DroppedProgress). Running steps survive
// a restart only in persistent mode, as of the last pause or focus loss.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gm/services/player_progress.hpp"
#include "gm/services/player_progress_collection.hpp"
#include "gm/services/stored_player_progress.hpp"
#include "platform/routines/routine.hpp"
#include "runtime/log/nvx_log.hpp"
#include "runtime/utils/serializable_dictionary.hpp"

namespace NuvixGM {

class NvxGmPlayerProgress {
public:
    using ProgressDictionary = NuvixUtils::SerializableDictionary<std::string, Models::PlayerProgress>;

    static constexpr const char* PlayerProgressKey = "gmPlayerProgress";
    static constexpr const char* NonFinalizedPlayerProgressKey = "gmNonFinalizedPlayerProgress";
    static constexpr const char* RetryCoroutineKey = "gmRetrySendProgress";
    static constexpr const char* SendCoroutineKey = "gmSendProgress";
    static constexpr const char* GameStartKey = "gmProgressGameStart";
    static constexpr const char* ProgressLevel = "gmProgressLevel";
    // Steps that will not be delivered as they are: refused for good by the tracker
    // (a wrong key, a player it lost), or unusable when restored.
    static constexpr const char* DroppedPlayerProgressKey = "gmDroppedPlayerProgress";
    // The request on the wire: its key and its steps (which "gmPlayerProgress" lists too).
    static constexpr const char* PlayerProgressRequestKey = "gmPlayerProgressRequest";
    static constexpr const char* GameStartStepName = "GameStart";
    static constexpr float RetryInterval = 10.0f;  // seconds of real time
    static constexpr int RequestTimeoutSeconds = 10;

    // Starts "GameStart" on the first launch, takes back what the store
    // holds and sends stored finished steps once the hub is initialized.
    explicit NvxGmPlayerProgress(bool persistentProgressEnabled);
    NvxGmPlayerProgress(const NvxGmPlayerProgress&) = delete;
    NvxGmPlayerProgress& operator=(const NvxGmPlayerProgress&) = delete;

    // The level-less forms use the stored progress level ("gmProgressLevel", 1
    // at first), which every level finished with status 1 raises by one.
    // Levels below 1 are refused.
    void StartProgress();
    // Finishes "GameStart" on the first call ever, then starts "L" + level.
    void StartProgress(std::int32_t level);
    void PauseProgress();
    void PauseProgress(std::int32_t level);
    void ResumeProgress();
    void ResumeProgress(std::int32_t level);
    void StopProgress(std::int32_t status);
    // Finishes the level's step with this outcome and sends it.
    void StopProgress(std::int32_t level, std::int32_t status);

    // False until the hub is initialized, then the server's trackProgress.
    bool IsTrackProgressActive() const { return _isTrackProgressActive; }
    bool IsPersistent() const { return _isPersistent; }

    // What the service holds, for diagnostics: the running steps by name, the
    // finished steps not yet in a request by Key, the steps that finished while a
    // send routine ran (merged once it has its answer), and the request sent and not
    // yet answered for good (its key and steps), if any.
    const ProgressDictionary& NonFinalizedProgress() const { return _nonFinalizedProgressDictionary; }
    const ProgressDictionary& FinalizedProgress() const { return _finalizedPlayerProgressDictionary; }
    const std::vector<Models::PlayerProgress>& WaitingProgress() const {
        return _waitingToBeSentProgressList;
    }
    const std::optional<Models::ProgressBatch>& SendingProgress() const { return _sendingBatch; }
    // Every finished step has been accepted by the tracker (or set aside): nothing
    // is pending, in flight or waiting to be resent.
    bool AllDelivered() const {
        return !_sendingBatch && _finalizedPlayerProgressDictionary.Count() == 0 &&
               _waitingToBeSentProgressList.empty();
    }

    // The steps kept under "gmDroppedPlayerProgress", merged per Key.
    ProgressDictionary DroppedProgress() const;
    // Puts them back among the finished steps and sends them (for a game update
    // that ships once the tracker takes them again).
    void ResendDroppedProgress();

    // "L" followed by at least three digits: L001, L042, L1000.
    static std::string LevelStepName(std::int32_t level);

    NuvixLog::NvxLog Log{"NvxGm", NuvixLog::DebugLevels::Debug};

private:
    void StartProgress(const std::string& stepName);
    void PauseProgress(const std::string& stepName);
    void ResumeProgress(const std::string& stepName);
    void StopProgress(const std::string& stepName, std::int32_t status);

    void SendProgress(Models::PlayerProgress record);
    void SendProgress();
    void TakeNextBatch();
    platform::Routine SendProgressRoutine();
    void MergeWaitingProgress();
    // The request was answered for good: its steps leave the store, in an order a kill
    // cannot turn into a loss or a second delivery.
    void FinishRequest();
    void SetAside(const std::vector<Models::PlayerProgress>& records, const std::string& why);
    static std::optional<std::string> CheckRestored(const Models::PlayerProgress& record, bool finished);

    void PauseAllProgresses();
    void ResumeAllProgresses();
    std::vector<Models::PlayerProgress> GetPlayerProgressList() const;
    void AddProgressToNonFinalizedDictionary(Models::PlayerProgress record);
    // False when a sum would leave the 32-bit range (it stops at the largest value).
    bool MergeProgress(Models::PlayerProgress& into, const Models::PlayerProgress& record) const;
    void AddProgressToFinalizedDictionary(ProgressDictionary& dictionary,
                                          const Models::PlayerProgress& record) const;
    void AddProgressToFinalizedDictionary(const Models::PlayerProgress& record);
    Models::PlayerProgress* GetNonFinalizedProgress(const std::string& stepName);

    // Every finished step not yet delivered: the request's, the pending and the waiting ones.
    ProgressDictionary UndeliveredProgress() const;
    // Stores them under "gmPlayerProgress" (deleted when there is none), then the request
    // on the wire under its own key (deleted when there is none).
    void SaveProgress();
    void StoreUndeliveredProgress();
    void StoreRequest();
    // Folds the running time into every running step, then stores them.
    void SaveNonFinalizedProgress();
    // Stores the running steps as they stand (their time as of the last fold).
    void StoreNonFinalizedProgress();
    // Every stored key of finished steps, and the running ones in persistent mode:
    // tracking is off.
    void DeleteProgress();
    void RestoreStoredProgress();
    // The stored request, if the stored dictionary still lists its steps; they are taken
    // out of `all`, which keeps the steps of no request.
    std::optional<Models::ProgressBatch> RestoreRequest(const Models::StoredProgressRequest& stored,
                                                        ProgressDictionary& all);

    void OnPauseStateChanged(bool isPaused);
    void OnFocusStateChanged(bool isFocused);

    bool GameStartTracked() const;
    void SetGameStartTracked(bool value);
    std::int32_t ProgressLevelValue();
    void SetProgressLevelValue(std::int32_t value);

    ProgressDictionary _nonFinalizedProgressDictionary;
    ProgressDictionary _finalizedPlayerProgressDictionary;
    std::vector<Models::PlayerProgress> _waitingToBeSentProgressList;
    std::optional<Models::ProgressBatch> _sendingBatch;
    // The request on the wire had no readable answer: it goes again, unchanged, when its
    // resend is due, and nothing else is sent before.
    bool _resendPending = false;
    bool _isTrackProgressActive = false;
    bool _isPersistent;
    Models::PlayerProgressCollection _playerProgressCollection;
};

}  // namespace NuvixGM
