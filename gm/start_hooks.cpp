#include "gm/start_hooks.hpp"

#include "gm/authorization/nvx_gm_idfa_controller.hpp"
#include "gm/social/nvx_facebook_controller.hpp"

namespace NuvixGM {

void AddStartHooks(platform::Engine& engine) {
    // The bridge reads the authorization status, so the authorization goes first.
    NvxGmIDFAController::AddStartHook(engine);
    NuvixFacebook::NvxFacebookController::AddStartHook(engine);
}

}  // namespace NuvixGM
