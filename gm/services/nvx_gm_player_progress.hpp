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
// accepted them, so neither a rejected send nor a killed process loses one;
// rejected batches are resent every 10 s of real time. Running steps survive
// a restart only in persistent mode, as of the last pause or focus loss.

#include <cstdint>
#include <string>
#include <vector>

#include "gm/services/player_progress.hpp"
#include "gm/services/player_progress_collection.hpp"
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
    // finished steps waiting to be sent by Key, and the steps finished while a
    // send was in flight, in arrival order.
    const ProgressDictionary& NonFinalizedProgress() const { return _nonFinalizedProgressDictionary; }
    const ProgressDictionary& FinalizedProgress() const { return _finalizedPlayerProgressDictionary; }
    const std::vector<Models::PlayerProgress>& WaitingProgress() const {
        return _waitingToBeSentProgressList;
    }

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
    void SendProgress(std::string json);
    platform::Routine SendProgressRoutine(std::string json);

    void PauseAllProgresses();
    void ResumeAllProgresses();
    std::vector<Models::PlayerProgress> GetPlayerProgressList() const;
    void AddProgressToNonFinalizedDictionary(Models::PlayerProgress record);
    static void AddProgressToFinalizedDictionary(ProgressDictionary& dictionary,
                                                 const Models::PlayerProgress& record);
    void AddProgressToFinalizedDictionary(const Models::PlayerProgress& record);
    void MergeWaitingProgress();
    Models::PlayerProgress* GetNonFinalizedProgress(const std::string& stepName);

    // Stores every finished step not yet delivered: the finished set, with the
    // steps waiting for the send in flight merged in.
    void SaveProgress();
    // Folds the running time into every running step, then stores them.
    void SaveNonFinalizedProgress();
    // Stores the running steps as they stand (their time as of the last fold).
    void StoreNonFinalizedProgress();
    // Both stored keys (the latter in persistent mode): tracking is off.
    void DeleteProgress();
    void RestoreStoredProgress();

    void OnPauseStateChanged(bool isPaused);
    void OnFocusStateChanged(bool isFocused);

    bool GameStartTracked() const;
    void SetGameStartTracked(bool value);
    std::int32_t ProgressLevelValue() const;
    void SetProgressLevelValue(std::int32_t value);

    ProgressDictionary _nonFinalizedProgressDictionary;
    ProgressDictionary _finalizedPlayerProgressDictionary;
    std::vector<Models::PlayerProgress> _waitingToBeSentProgressList;
    bool _isTrackProgressActive = false;
    bool _isPersistent;
    Models::PlayerProgressCollection _playerProgressCollection;
};

}  // namespace NuvixGM
