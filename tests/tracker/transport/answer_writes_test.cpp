// How answers leave the server: a head and its body in one TLS record, nothing held back
// while the client waits for it, and requests that arrive together each answered.
#include "tracker/service/server.hpp"

#include "tests/support/raw_tls.hpp"
#include "tests/tracker/test_support.hpp"
#include "tests/tracker/transport/server_fixture.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tracker {
namespace {

using namespace std::chrono_literals;

using testsupport::RawTls;

std::string reportRequest(const std::string& extraHeaders = "") {
    const std::string body = test::encodeForm(test::endpointFields("/performance", 0));
    return "POST /tracker/performance HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

class AnswerWritesTest : public test::ServerFixture {};

TEST_F(AnswerWritesTest, AHeadAndItsBodyGoOutAsOneRecord) {
    start(ServerOptions{});
    RawTls client(_server->port());
    ASSERT_TRUE(client.handshakeDone());
    for (int answer = 1; answer <= 3; ++answer) {
        ASSERT_TRUE(client.send(reportRequest()));
        ASSERT_EQ(client.readAnswer(), 200);
        EXPECT_EQ(client.dataRecordsReceived(), answer) << "answer " << answer << " came in several records";
    }
}

TEST_F(AnswerWritesTest, AnInterimAnswerIsNotHeldBackWhileTheClientWaitsForIt) {
    start(ServerOptions{});
    RawTls client(_server->port());
    ASSERT_TRUE(client.handshakeDone());
    const std::string request = reportRequest("Expect: 100-continue\r\n");
    const auto headEnd = request.find("\r\n\r\n") + 4;
    ASSERT_TRUE(client.send(request.substr(0, headEnd)));
    // The body follows only once the server has said to go on.
    ASSERT_TRUE(client.endedWithin(3s)) << "no 100 Continue";
    ASSERT_EQ(client.readAnswer(), 100);
    ASSERT_TRUE(client.send(request.substr(headEnd)));
    EXPECT_EQ(client.readAnswer(), 200);
}

TEST_F(AnswerWritesTest, RequestsThatArriveTogetherAreEachAnswered) {
    start(ServerOptions{});
    RawTls client(_server->port());
    ASSERT_TRUE(client.handshakeDone());
    // Two records in one segment come in with one read; the second must still be found
    // waiting there, undecrypted, once the first is answered.
    ASSERT_TRUE(client.sendTogether({reportRequest(), reportRequest()}));
    EXPECT_EQ(client.readAnswer(), 200);
    ASSERT_TRUE(client.endedWithin(3s)) << "the second request was not answered";
    EXPECT_EQ(client.readAnswer(), 200);
}

}  // namespace
}  // namespace tracker
