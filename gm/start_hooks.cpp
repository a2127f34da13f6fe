/*
 * Hands the engine to the tracking authorization controller, which registers its own hook.
 */
#include "gm/start_hooks.hpp"

#include "gm/authorization/nvx_gm_idfa_controller.hpp"

namespace NuvixGM {

void AddStartHooks(platform::Engine& engine) { NvxGmIDFAController::AddStartHook(engine); }

}  // namespace NuvixGM
