// Answers that arrive in full but are no acceptance: server errors with and
// without a JSON body, and a body that is not JSON at all.

#include "tests/integration/fault_fixture.hpp"

namespace fault_test {
namespace {

class AnswerFaultTest : public FaultTest {};

const FaultCase kCases[] = {
    // What the tracker itself says when it cannot store a request.
    {"ServerErrorAskingToTryAgain", answered(500, R"({"ServerReturnCode":-1,"error":"storage failed"})"),
     TlsImpostor::None, false, false, "responseCode: 500", true},
    // What a front end in the way might say.
    {"ServerErrorWithJsonWithoutACode", answered(500, R"({"error":"Internal Server Error"})"),
     TlsImpostor::None, false, false, "responseCode: 500"},
    {"ServerErrorWithoutABody", answered(500, ""), TlsImpostor::None, false, false, "responseCode: 500"},
    {"NotJson", answered(200, "<html><body>Service Unavailable</body></html>"), TlsImpostor::None, false,
     false, "responseCode: 200"},
};

TEST_P(AnswerFaultTest, RetriesOnScheduleNeverBlocksAFrameAndLosesNoStep) { run(); }

INSTANTIATE_TEST_SUITE_P(Tracker, AnswerFaultTest, ::testing::ValuesIn(kCases), caseName);

}  // namespace
}  // namespace fault_test
