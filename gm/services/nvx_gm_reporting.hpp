#pragma once
// The client's one-way reports to the tracker (sessions, payments, push
// token, A/B-test membership, advertising id). The hub creates it first of
// its services. So far it carries its start-up work: the session stopwatch
// starts once the hub is initialized.

#include "platform/time/time.hpp"
#include "runtime/log/nvx_log.hpp"

namespace NuvixGM {

class NvxGmReporting {
public:
    // Registers the start-up work with NvxGm::DoAfterInitialized.
    NvxGmReporting();
    NvxGmReporting(const NvxGmReporting&) = delete;
    NvxGmReporting& operator=(const NvxGmReporting&) = delete;

    NuvixLog::NvxLog Log{"NvxGm", NuvixLog::DebugLevels::Debug};

private:
    platform::Stopwatch _stopwatch;
};

}  // namespace NuvixGM
