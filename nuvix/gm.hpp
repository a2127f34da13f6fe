#pragma once
// The game-management client's public headers: what a game includes from gm/ (the hub
// NvxGm, its controller, start hooks, remote settings and services).
// This list is the library's public set: cmake --install copies these headers and no
// others, and scripts/check-includes.sh lets games and the other libraries include only
// them. Every other header of the library stays beside its source, its own.

// Start here: the hub, the controller of the boot scene, its start hooks, player progress.
#include "gm/nvx_gm.hpp"
#include "gm/nvx_gm_controller.hpp"
#include "gm/nvx_gm_controller_base.hpp"
#include "gm/start_hooks.hpp"
#include "gm/services/nvx_gm_player_progress.hpp"

// Configuration and game settings.
#include "gm/nvx_gm_config.hpp"
#include "gm/game_settings.hpp"
#include "gm/nvx_gm_game_settings.hpp"
#include "gm/initialization_status.hpp"

// Remote settings.
#include "gm/remote_settings/nvx_gm_remote_settings.hpp"
#include "gm/remote_settings/nvx_remote_settings_provider.hpp"
#include "gm/remote_settings/remote_variable.hpp"
#include "gm/remote_settings/remote_bool.hpp"
#include "gm/remote_settings/remote_float.hpp"
#include "gm/remote_settings/remote_int.hpp"
#include "gm/remote_settings/remote_string.hpp"

// Services: reports, frame-rate sampling, live tuning.
#include "gm/services/nvx_gm_reporting.hpp"
#include "gm/services/nvx_gm_fps_sampler.hpp"
#include "gm/services/nvx_gm_live_tune.hpp"
#include "gm/services/live_tune_source.hpp"
#include "gm/services/open_report.hpp"
#include "gm/services/player_progress.hpp"
#include "gm/services/player_progress_collection.hpp"
#include "gm/services/stored_player_progress.hpp"

// Authorization and the social SDK.
#include "gm/authorization/nvx_gm_idfa_controller.hpp"
#include "gm/authorization/idfa_authorization_status.hpp"
#include "gm/social/nvx_facebook_controller.hpp"

// Models and value texts.
#include "gm/models/ad_format.hpp"
#include "gm/models/impression_data.hpp"
#include "gm/models/impression_data_container.hpp"
#include "gm/value_conversion.hpp"
#include "gm/invariant_culture.hpp"
