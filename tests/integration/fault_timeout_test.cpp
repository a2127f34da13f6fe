// Faults that hold the client's request until it times out: a tracker that
// answers too late, and one that drips its answer a byte a second.

#include "tests/integration/fault_fixture.hpp"

namespace fault_test {
namespace {

using namespace std::chrono_literals;

class TimeoutFaultTest : public FaultTest {};

const FaultCase kCases[] = {
    // Longer than the longest timeout (10 s): every attempt is given up.
    {"NoAnswerUntilTheTimeout", delayed(12s), TlsImpostor::None, true, false, "error: Request timeout"},
    // The real answer, padded and sent at a byte a second: minutes for the whole of it.
    {"VerySlowDrip", dripped(1, 4096), TlsImpostor::None, true, true, "error: Request timeout"},
};

TEST_P(TimeoutFaultTest, RetriesOnScheduleNeverBlocksAFrameAndLosesNoStep) { run(); }

INSTANTIATE_TEST_SUITE_P(Tracker, TimeoutFaultTest, ::testing::ValuesIn(kCases), caseName);

}  // namespace
}  // namespace fault_test
