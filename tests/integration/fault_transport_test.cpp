// Faults of the connection itself: a reset in the middle of the answer, an
// answer larger than the client takes, and TLS peers the client must refuse.

#include "tests/integration/fault_fixture.hpp"

namespace fault_test {
namespace {

class TransportFaultTest : public FaultTest {};

const FaultCase kCases[] = {
    // The headers and a few bytes of the real answer, then a TCP reset.
    {"ResetMidAnswer", resetAfter(8), TlsImpostor::None, false, true, "responseCode: 200"},
    // The real answer padded past the client's 4 MiB cap.
    {"BodyOverTheCap", paddedTo(4 * 1024 * 1024 + 1), TlsImpostor::None, false, true,
     "error: Response body exceeds 4194304 bytes"},
    {"UntrustedCertificateAuthority", {}, TlsImpostor::UntrustedCa, false, false, "responseCode: 0"},
    {"CertificateForAnotherName", {}, TlsImpostor::WrongName, false, false, "responseCode: 0"},
};

TEST_P(TransportFaultTest, RetriesOnScheduleNeverBlocksAFrameAndLosesNoStep) { run(); }

INSTANTIATE_TEST_SUITE_P(Tracker, TransportFaultTest, ::testing::ValuesIn(kCases), caseName);

}  // namespace
}  // namespace fault_test
