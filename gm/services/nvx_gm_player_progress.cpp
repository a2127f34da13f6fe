#include "gm/services/nvx_gm_player_progress.hpp"

#include "gm/nvx_gm.hpp"

namespace NuvixGM {

NvxGmPlayerProgress::NvxGmPlayerProgress(bool persistentProgressEnabled)
    : _isPersistent(persistentProgressEnabled) {
    // First of the service's deferred work, so tracking is decided before any deferred send.
    NvxGm::DoAfterInitialized(
        [this](const NvxGm::Parameters&, Models::NvxGmGameSettings& gameSettings) {
            _isTrackProgressActive = gameSettings.TrackProgress();
        });
}

}  // namespace NuvixGM
