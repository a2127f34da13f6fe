// Floods that need no key: hundreds of sockets that never send a byte, from several
// addresses so the share of one address never binds, and clients that send requests and
// never read the answers. Real requests keep being answered, and what the floods hold in the
// kernel stays bounded. 127.0.0.2..5 only, bounded counts and times.
#include "tracker/service/server.hpp"

#include "tests/support/raw_tls.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/tracker/test_support.hpp"
#include "tests/tracker/transport/server_fixture.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tracker {
namespace {

using namespace std::chrono_literals;

// A TCP connection from `source` (a loopback address) to 127.0.0.1:port; -1 on failure.
int connectFrom(const char* source, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the server has closed (or written to) `fd` yet.
bool ended(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// Bytes the kernel holds queued (to send and received unread) on the server's side of its
// connections on `port`, from /proc/net/tcp; `count` gets how many such connections exist.
std::size_t serverSideQueued(int port, std::size_t* count) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the column names
    std::size_t total = 0;
    *count = 0;
    while (std::getline(table, line)) {
        unsigned slot = 0, localAddress = 0, localPort = 0, remoteAddress = 0, remotePort = 0, state = 0;
        unsigned long tx = 0, rx = 0;
        if (std::sscanf(line.c_str(), " %u: %8X:%4X %8X:%4X %2X %8lX:%8lX", &slot, &localAddress, &localPort,
                        &remoteAddress, &remotePort, &state, &tx, &rx) == 8 &&
            localPort == static_cast<unsigned>(port) && state != 0x0A /* LISTEN */) {
            total += tx + rx;
            ++*count;
        }
    }
    return total;
}

class FloodTest : public test::ServerFixture {
protected:
    void TearDown() override {
        for (int fd : _sockets) {
            ::close(fd);
        }
    }
    // A report on a fresh connection, as a player's client sends it.
    bool reportAnswered(std::int64_t player) const {
        httplib::SSLClient client("127.0.0.1", _server->port());
        verify(client);
        const auto res = client.Post("/tracker/performance",
                                     test::encodeForm(test::endpointFields("/performance", player)),
                                     "application/x-www-form-urlencoded");
        return res && res->status == 200;
    }

    std::vector<int> _sockets;
};

TEST_F(FloodTest, SilentSocketsFromSeveralAddressesHoldNoWorkerAReporterNeeds) {
    ServerOptions options;
    // Long enough that every silent socket is still open while the reporter plays: its
    // answers cannot have come from silent sockets being closed.
    options.firstByteDeadline = 30s;
    start(options);
    constexpr int kPerAddress = 200;  // under the share of one address
    for (const char* source : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
        for (int i = 0; i < kPerAddress; ++i) {
            const int fd = connectFrom(source, _server->port());
            ASSERT_GE(fd, 0) << source;
            _sockets.push_back(fd);
        }
    }
    for (std::int64_t player = 0; player < 20; ++player) {
        EXPECT_TRUE(reportAnswered(player)) << "report " << player;
    }
    std::size_t endedCount = 0;
    for (int fd : _sockets) {
        endedCount += ended(fd) ? 1 : 0;
    }
    EXPECT_EQ(endedCount, 0u) << "the reports were answered only once silent sockets were cut";
}

TEST_F(FloodTest, ASilentSocketIsClosedAtItsFirstByteDeadline) {
    ServerOptions options;
    options.firstByteDeadline = 300ms;
    start(options);
    const int silent = connectFrom("127.0.0.2", _server->port());
    ASSERT_GE(silent, 0);
    _sockets.push_back(silent);
    testsupport::RawTls quiet(_server->port());  // shakes hands, then sends no request
    ASSERT_TRUE(quiet.handshakeDone());
    EXPECT_TRUE(_log.waitFor("connection from 127.0.0.2 closed: nothing sent within 300 ms")) << _log.all();
    EXPECT_TRUE(_log.waitFor("connection from 127.0.0.1 closed: no request within 300 ms of connecting"))
        << _log.all();
    EXPECT_TRUE(quiet.endedWithin(5s));
    EXPECT_TRUE(reportAnswered(1));
}

TEST_F(FloodTest, ClientsThatNeverReadAreCutAndLeaveNothingQueued) {
    ServerOptions options;
    options.answerDeadline = 1s;
    options.keepAliveMaxRequests = 1'000'000;  // what a connection may carry never ends it first
    start(options);
    constexpr int kReaders = 40;
    // Answered at once, without the store: the answers pile up faster than any report's.
    const std::string request = "GET /tracker/nothing-here HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::string batch;
    for (int i = 0; i < 64; ++i) {
        batch += request;
    }
    std::vector<std::unique_ptr<testsupport::RawTls>> readers;
    for (int i = 0; i < kReaders; ++i) {
        readers.push_back(std::make_unique<testsupport::RawTls>(_server->port(), 300ms, 4096));
        ASSERT_TRUE(readers.back()->handshakeDone());
    }
    // Each sends until its sends block: the tracker answers until its side is full, then
    // stops reading. Bounded: 400 batches of 64 requests at most per connection.
    std::vector<std::thread> senders;
    for (auto& reader : readers) {
        senders.emplace_back([&reader, &batch] {
            for (int i = 0; i < 400 && reader->send(batch); ++i) {}
        });
    }
    std::size_t peak = 0;
    std::size_t connections = 0;
    for (auto& sender : senders) {
        sender.join();
        peak = std::max(peak, serverSideQueued(_server->port(), &connections));
    }
    // 128 KiB of send buffer (counted twice by the kernel) and a receive buffer's worth per
    // connection; unbounded, each held megabytes.
    EXPECT_LE(peak, kReaders * std::size_t{1024} * 1024) << connections << " connections";
    EXPECT_TRUE(_log.waitFor("cut: answer not taken within 1000 ms")) << _log.all();
    EXPECT_TRUE(reportAnswered(1));
    // Cut with a reset: nothing stays queued for a client that keeps its window shut.
    std::size_t left = serverSideQueued(_server->port(), &connections);
    for (int i = 0; i < 100 && left > 0; ++i) {
        std::this_thread::sleep_for(100ms);
        left = serverSideQueued(_server->port(), &connections);
    }
    EXPECT_EQ(left, 0u) << connections << " connections still hold bytes";
}

}  // namespace
}  // namespace tracker
