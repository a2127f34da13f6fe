#pragma once
// The client runtime's public headers: what a game includes from runtime/ (logger, keyed
// scheduler, connectivity, JSON reader and value, serializable dictionary, helpers).
// This list is the library's public set: cmake --install copies these headers and no
// others, and scripts/check-includes.sh lets games and the other libraries include only
// them. Every other header of the library stays beside its source, its own.

#include "runtime/log/debug_levels.hpp"
#include "runtime/log/nvx_log.hpp"
#include "runtime/routines/action_extensions.hpp"
#include "runtime/routines/coroutine_controller.hpp"
#include "runtime/routines/coroutine_key.hpp"
#include "runtime/routines/enumerator_extensions.hpp"
#include "runtime/routines/nvx_coroutine.hpp"
#include "runtime/utils/date_time_extensions.hpp"
#include "runtime/utils/decimal.hpp"
#include "runtime/utils/device_utility.hpp"
#include "runtime/utils/internet_connection_controller.hpp"
#include "runtime/utils/json.hpp"
#include "runtime/utils/json_text.hpp"
#include "runtime/utils/json_value.hpp"
#include "runtime/utils/serializable_dictionary.hpp"
#include "runtime/utils/singleton_behaviour.hpp"
