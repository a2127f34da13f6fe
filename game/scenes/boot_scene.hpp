#pragma once
// The boot scene (build index 0): the client's controller with the values the
// game's authors set, the boot component Init and, on a UI canvas, the title
// and the update button Init shows when the app is too old.

#include "gm/nvx_gm_controller_base.hpp"

namespace skydive {

inline constexpr const char* kControllerObjectName = "NvxGm";
inline constexpr const char* kUpdateButtonName = "UpdateButton";
inline constexpr const char* kBootObjectName = "Boot";

void buildBootScene(const NuvixGM::NvxGmControllerSettings& settings);

}  // namespace skydive
