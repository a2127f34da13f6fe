#include "game/progress_calls.hpp"

#include "gm/nvx_gm.hpp"
#include "gm/services/nvx_gm_player_progress.hpp"

namespace skydive {

// The progress service and the social bridge are being completed; until they
// land these calls reach nothing.
void startLevelProgress() {}
void stopLevelProgress(int /*status*/) {}
void reportFirstLevelCompleted() {}

}  // namespace skydive
