#pragma once
// Player progress tracking: how long the player spends in each step of the
// game, reported to the tracker. So far it carries its start-up work: once
// the hub is initialized, tracking follows the server's trackProgress.

#include "runtime/log/nvx_log.hpp"

namespace NuvixGM {

class NvxGmPlayerProgress {
public:
    static constexpr const char* PlayerProgressKey = "gmPlayerProgress";
    static constexpr const char* NonFinalizedPlayerProgressKey = "gmNonFinalizedPlayerProgress";
    static constexpr const char* RetryCoroutineKey = "gmRetrySendProgress";
    static constexpr const char* SendCoroutineKey = "gmSendProgress";
    static constexpr const char* GameStartKey = "gmProgressGameStart";
    static constexpr const char* ProgressLevel = "gmProgressLevel";
    static constexpr float RetryInterval = 10.0f;  // seconds of real time

    // Registers the start-up work with NvxGm::DoAfterInitialized.
    explicit NvxGmPlayerProgress(bool persistentProgressEnabled);
    NvxGmPlayerProgress(const NvxGmPlayerProgress&) = delete;
    NvxGmPlayerProgress& operator=(const NvxGmPlayerProgress&) = delete;

    bool IsTrackProgressActive() const { return _isTrackProgressActive; }
    bool IsPersistent() const { return _isPersistent; }

    NuvixLog::NvxLog Log{"NvxGm", NuvixLog::DebugLevels::Debug};

private:
    bool _isTrackProgressActive = false;
    bool _isPersistent;
};

}  // namespace NuvixGM
