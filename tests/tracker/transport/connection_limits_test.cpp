// What keeps slow or greedy connections from taking every worker: the deadline of a
// request, the share of one client address, and slow connections giving way to waiting ones.
#include "tracker/service/server.hpp"

#include "tests/tracker/test_support.hpp"
#include "tests/tracker/transport/server_fixture.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <thread>
#include "tests/support/temp_dir.hpp"
#include "tests/support/raw_tls.hpp"

namespace tracker {
namespace {

using namespace std::chrono_literals;

using testsupport::RawTls;

class ConnectionLimitsTest : public test::ServerFixture {
protected:
    // A real request on a fresh connection.
    bool realRequestAnswered() const {
        httplib::SSLClient client("127.0.0.1", _server->port());
        verify(client);
        const auto res =
            client.Post("/tracker/performance", test::encodeForm(test::endpointFields("/performance", 0)),
                        "application/x-www-form-urlencoded");
        // A connection that failed or was cut gives an empty result, which counts as not answered.
        return res && res->body == R"({"ServerReturnCode":0})";
    }
};

TEST_F(ConnectionLimitsTest, ARequestDrippingBytesIsCutAtItsDeadline) {
    ServerOptions options;
    options.requestDeadline = 500ms;
    start(options);
    RawTls slow(_server->port());
    ASSERT_TRUE(slow.handshakeDone());
    // A byte every 100 ms: each read is quick, only the request as a whole is slow.
    const std::string head =
        "POST /tracker/performance HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + std::string(100, 'p') +
        "\r\n\r\n";
    bool ended = false;
    for (std::size_t i = 0; i < head.size() && !ended; ++i) {
        // The loop stops when a send fails or the server closes within the 100 ms pause. The head
        // is 164 bytes, so sending it whole would take about 16 s, while the 500 ms deadline
        // should cut it after about five bytes.
        ended = !slow.send(head.substr(i, 1)) || slow.endedWithin(100ms);
    }
    EXPECT_TRUE(ended) << "the whole head went through, dripped over " << head.size() / 10 << " s";
    EXPECT_TRUE(_log.waitFor("connection from 127.0.0.1 cut: request not complete after 500 ms"))
        << _log.all();
    EXPECT_TRUE(realRequestAnswered());
}

TEST_F(ConnectionLimitsTest, OneAddressHoldsItsShareAndItsOldestUnfinishedRequestGivesWay) {
    ServerOptions options;
    options.maxConnectionsPerAddress = 2;
    start(options);
    RawTls first(_server->port());
    RawTls second(_server->port());
    ASSERT_TRUE(first.handshakeDone());
    ASSERT_TRUE(second.handshakeDone());
    // The address already holds its two connections, so this third one must push one out. Neither
    // has sent a request, and `first` is the older.
    RawTls third(_server->port());
    ASSERT_TRUE(third.handshakeDone());
    EXPECT_TRUE(first.endedWithin(2s)) << "the oldest gave way to the newcomer";
    EXPECT_TRUE(_log.waitFor("connection from 127.0.0.1 cut to make room for others"));
    // This request is again one connection too many, and now `second` is the oldest, which is why
    // it has ended in the next check while `third` is still open.
    EXPECT_TRUE(realRequestAnswered());
    EXPECT_TRUE(second.endedWithin(2s));
    EXPECT_FALSE(third.endedWithin(0ms));
}

TEST_F(ConnectionLimitsTest, ANewcomerIsRefusedWhenItsAddressHasOnlyRequestsBeingAnswered) {
    ServerOptions options;
    options.maxConnectionsPerAddress = 2;
    start(options);
    Fault slow;
    // The delay keeps both requests in the answering state long enough for a third connection to
    // arrive in the meantime.
    slow.delay = 1500ms;
    ASSERT_TRUE(_server->faults().set("/performance", slow));
    std::thread a([&] { EXPECT_TRUE(realRequestAnswered()); });
    std::thread b([&] { EXPECT_TRUE(realRequestAnswered()); });
    // Waits until both requests have reached the endpoint. Before that they would count as
    // unfinished and could be cut for the newcomer.
    ASSERT_TRUE(_server->waitForHits("/performance", 2, 5s));
    RawTls third(_server->port());
    // The refusal may come before or after the TLS handshake completes, so either outcome is
    // accepted.
    EXPECT_TRUE(!third.handshakeDone() || third.endedWithin(2s));
    EXPECT_TRUE(_log.waitFor("connection from 127.0.0.1 refused: too many connections from that address"));
    // The threads check their own answers: the two requests must complete although the address was
    // at its limit.
    a.join();
    b.join();
}

TEST_F(ConnectionLimitsTest, WhenEveryWorkerIsBusyTheSlowestConnectionGivesWay) {
    ServerOptions options;
    options.maxConnections = 2;
    start(options);
    RawTls first(_server->port());
    RawTls second(_server->port());
    ASSERT_TRUE(first.handshakeDone());
    ASSERT_TRUE(second.handshakeDone());
    // Both connections stay silent meanwhile, so neither has a request under way when the real one
    // arrives.
    std::this_thread::sleep_for(1200ms);
    // Two places are taken and the limit is two, so this can succeed only if a silent connection
    // is closed. The next check expects that to be the older one.
    EXPECT_TRUE(realRequestAnswered()) << "a request waited behind two silent connections";
    EXPECT_TRUE(first.endedWithin(2s));
}

}  // namespace
}  // namespace tracker
