/*
 * Hands its settings and each overridden hook straight to NvxGmControllerBase, where the behaviour
 * lives; as the concrete type, it supplies the class name the base puts in its log.
 */
#include "gm/nvx_gm_controller.hpp"

#include <utility>

namespace NuvixGames {

NvxGmController::NvxGmController(NuvixGM::NvxGmControllerSettings settings)
    : NvxGmControllerBase(std::move(settings)) {}

void NvxGmController::OnAwake() { NvxGmControllerBase::OnAwake(); }
void NvxGmController::OnPause(bool pauseStatus) { NvxGmControllerBase::OnPause(pauseStatus); }
void NvxGmController::OnFocus(bool hasFocus) { NvxGmControllerBase::OnFocus(hasFocus); }
void NvxGmController::OnQualitySettingsApplied(int qualitySetting) {
    NvxGmControllerBase::OnQualitySettingsApplied(qualitySetting);
}

}  // namespace NuvixGames
