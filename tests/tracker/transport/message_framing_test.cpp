// A request whose body could end in two places is refused before anything reads it, so a
// front proxy and the tracker never disagree on where the next request begins.
#include "tracker/service/server.hpp"

#include "tests/support/raw_tls.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/tracker/test_support.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

namespace tracker {
namespace {

using testsupport::RawTls;

struct FramingCase {
    const char* name;
    const char* framing;  // the framing headers; "{n}" is the body's length
    bool chunkedBody;
    int status;
};

void PrintTo(const FramingCase& c, std::ostream* out) { *out << c.name; }

std::string withLength(std::string text, std::size_t length) {
    const auto at = text.find("{n}");
    return at == std::string::npos ? text : text.replace(at, 3, std::to_string(length));
}

std::string chunked(const std::string& body) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", body.size());
    return size + body + "\r\n0\r\n\r\n";
}

class MessageFramingTest : public ::testing::TestWithParam<FramingCase> {
protected:
    void SetUp() override {
        ::signal(SIGPIPE, SIG_IGN);
        std::string error;
        _store = Store::open(_dir.path() / "data", Store::Mode::ReadWrite, &error);
        ASSERT_NE(_store, nullptr) << error;
        ServerOptions options;
        options.certDir = _dir.path() / "certs";
        options.log = _log.writer();
        _server = std::make_unique<Server>(test::testConfig(), *_store, options);
        ASSERT_TRUE(_server->start(&error)) << error;
    }

    testsupport::TempDir _dir;
    test::LogSink _log;
    std::unique_ptr<Store> _store;
    std::unique_ptr<Server> _server;
};

TEST_P(MessageFramingTest, AmbiguousLengthsAreRefusedAndClearOnesServed) {
    const FramingCase& c = GetParam();
    const std::string body = test::encodeForm(test::endpointFields("/performance", 0));
    // What a smuggler would have read as a second request.
    const std::string next = "GET /tracker/smuggled HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const std::string request =
        "POST /tracker/performance HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\n" +
        withLength(c.framing, body.size()) + "\r\n" + (c.chunkedBody ? chunked(body) : body);
    RawTls tls(_server->port());
    ASSERT_TRUE(tls.handshakeDone());
    ASSERT_TRUE(tls.send(request));
    bool closes = false;
    EXPECT_EQ(tls.readAnswer(&closes), c.status);
    if (c.status != 200) {
        EXPECT_TRUE(closes);
        EXPECT_TRUE(_log.waitFor("refused with " + std::to_string(c.status))) << _log.all();
        tls.send(next);
        EXPECT_EQ(tls.readAnswer(), 0) << "nothing more is read on a refused connection";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Framing, MessageFramingTest,
    ::testing::Values(
        FramingCase{"OneLength", "Content-Length: {n}\r\n", false, 200},
        FramingCase{"Chunked", "Transfer-Encoding: chunked\r\n", true, 200},
        FramingCase{"ChunkedInCapitals", "Transfer-Encoding: CHUNKED\r\n", true, 200},
        FramingCase{"ZeroThenLength", "Content-Length: 0\r\nContent-Length: {n}\r\n", false, 400},
        FramingCase{"LengthTwiceOtherCase", "Content-Length: {n}\r\ncontent-length: {n}\r\n", false, 400},
        FramingCase{"LengthAndChunked", "Content-Length: {n}\r\nTransfer-Encoding: chunked\r\n", true, 400},
        FramingCase{"ChunkedAndLength", "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n", true, 400},
        FramingCase{"LengthNotANumber", "Content-Length: {n}x\r\n", false, 400},
        FramingCase{"SignedLength", "Content-Length: +{n}\r\n", false, 400},
        FramingCase{"XChunked", "Transfer-Encoding: xchunked\r\n", true, 501},
        FramingCase{"GzipThenChunked", "Transfer-Encoding: gzip, chunked\r\n", true, 501},
        FramingCase{"TwoCodingHeaders", "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", true,
                    501}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tracker
