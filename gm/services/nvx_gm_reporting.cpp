#include "gm/services/nvx_gm_reporting.hpp"

#include "gm/nvx_gm.hpp"

namespace NuvixGM {

NvxGmReporting::NvxGmReporting() {
    // The service lives as long as the hub, which outlives every handshake.
    NvxGm::DoAfterInitialized([this] {
        Log.Debug("Initial session date set!");
        _stopwatch.start();
    });
}

}  // namespace NuvixGM
