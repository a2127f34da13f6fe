#pragma once
// The build: the boot scene at index 0 and the three level scenes at 1, 2 and 3.

#include "gm/nvx_gm_controller_base.hpp"

namespace platform {
class Engine;
}

namespace skydive {

void registerGameScenes(platform::Engine& engine, const NuvixGM::NvxGmControllerSettings& controllerSettings);

}  // namespace skydive
