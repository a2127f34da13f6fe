/*
 * Passes level events on to the client: the two progress calls fetch the progress object and skip
 * a null one, while the first-level report is a direct static call.
 */
#include "game/progress_calls.hpp"

#include "gm/nvx_gm.hpp"
#include "gm/services/nvx_gm_player_progress.hpp"
#include "gm/social/nvx_facebook_controller.hpp"

namespace skydive {

void startLevelProgress() {
    if (NuvixGM::NvxGmPlayerProgress* progress = NuvixGM::NvxGm::PlayerProgress()) progress->StartProgress();
}

void stopLevelProgress(int status) {
    if (NuvixGM::NvxGmPlayerProgress* progress = NuvixGM::NvxGm::PlayerProgress())
        progress->StopProgress(status);
}

void reportFirstLevelCompleted() { NuvixFacebook::NvxFacebookController::ReportFirstLevelCompleted(); }

}  // namespace skydive
