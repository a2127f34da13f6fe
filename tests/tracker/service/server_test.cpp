#include "tracker/service/server.hpp"

#include "tracker/transport/certificates.hpp"
#include "tests/tracker/test_support.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <thread>
#include "tests/support/temp_dir.hpp"

namespace tracker {
namespace {

using namespace std::chrono_literals;
using test::Fields;

constexpr const char* kForm = "application/x-www-form-urlencoded";

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        _store = Store::open(_dir.path() / "data", Store::Mode::ReadWrite, &error);
        ASSERT_NE(_store, nullptr) << error;
        startServer();
    }

    void startServer() {
        ServerOptions options;
        options.certDir = _dir.path() / "certs";
        options.log = _log.writer();
        _server = std::make_unique<Server>(test::testConfig(), *_store, options);
        std::string error;
        ASSERT_TRUE(_server->start(&error)) << error;
        ASSERT_GT(_server->port(), 0);
    }

    std::unique_ptr<httplib::SSLClient> client(std::chrono::milliseconds readTimeout = 10s,
                                               const std::filesystem::path& ca = {}) const {
        auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", _server->port());
        c->set_ca_cert_path(ca.empty() ? _server->caFile().string() : ca.string());
        c->enable_server_certificate_verification(true);
        c->set_connection_timeout(5s);
        c->set_read_timeout(readTimeout);
        return c;
    }

    httplib::Result post(std::string_view endpoint, const Fields& fields,
                         std::chrono::milliseconds readTimeout = 10s) const {
        return client(readTimeout)
            ->Post(("/tracker" + std::string(endpoint)).c_str(), test::encodeForm(fields), kForm);
    }

    std::int64_t handshake(std::string_view deviceId) const {
        const auto res = post("/initialize", test::initializeFields(deviceId));
        EXPECT_TRUE(res) << httplib::to_string(res.error());
        if (!res) {
            return 0;
        }
        EXPECT_EQ(res->status, 200);
        return nlohmann::json::parse(res->body).at("playerId").get<std::int64_t>();
    }

    static Fields performance() { return test::endpointFields("/performance", 0); }

    testsupport::TempDir _dir;
    test::LogSink _log;
    std::unique_ptr<Store> _store;
    std::unique_ptr<Server> _server;
};

TEST_F(ServerTest, HandshakeOverVerifiedTlsGivesStablePlayerIds) {
    EXPECT_EQ(_server->baseUrl(), "https://127.0.0.1:" + std::to_string(_server->port()) + "/tracker");
    const auto res = post("/initialize", test::initializeFields("device-a"));
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    const auto json = nlohmann::json::parse(res->body);
    EXPECT_EQ(json.at("ServerReturnCode"), 0);
    EXPECT_EQ(json.at("playerId"), 1);
    EXPECT_TRUE(json.at("gameSettings").is_string());
    EXPECT_TRUE(json.at("serverTime").is_number_integer());

    EXPECT_EQ(handshake("device-b"), 2);
    EXPECT_EQ(handshake("device-a"), 1);

    // Ids survive a restart of the tracker on the same data directory.
    _server.reset();
    _store = Store::open(_dir.path() / "data");
    startServer();
    EXPECT_EQ(handshake("device-b"), 2);
    EXPECT_EQ(handshake("device-c"), 3);
}

TEST_F(ServerTest, EveryEndpointIsStoredOnceOverHttps) {
    const std::int64_t player = handshake("device");
    for (std::string_view endpoint : RequestHandler::endpoints()) {
        if (endpoint == "/initialize") {
            continue;
        }
        const auto res = post(endpoint, test::endpointFields(endpoint, player));
        ASSERT_TRUE(res) << endpoint;
        EXPECT_EQ(res->status, 200) << endpoint;
        EXPECT_EQ(res->body, R"({"ServerReturnCode":0})") << endpoint;
        EXPECT_EQ(_store->requestCount(std::string(endpoint)), 1) << endpoint;
        EXPECT_EQ(_server->hits(endpoint), 1u) << endpoint;
    }
    EXPECT_EQ(_store->requests().size(), RequestHandler::endpoints().size());
}

TEST_F(ServerTest, AWrongSecretKeyIsRefusedNotStoredAndNeverLogged) {
    const std::int64_t player = handshake("device");
    Fields wrong = test::endpointFields("/updatePlayerProgress", player);
    test::setField(wrong, "secretKey", "guessed-key-4711");
    const auto res = post("/updatePlayerProgress", wrong);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(nlohmann::json::parse(res->body).at("ServerReturnCode"), 4);
    EXPECT_TRUE(_store->progressSteps().empty());
    EXPECT_EQ(_store->requestCount("/updatePlayerProgress"), 0);
    EXPECT_EQ(_server->hits("/updatePlayerProgress"), 1u);

    const auto ok = post("/updatePlayerProgress", test::endpointFields("/updatePlayerProgress", player));
    ASSERT_TRUE(ok);
    EXPECT_EQ(nlohmann::json::parse(ok->body).at("ServerReturnCode"), 0);
    EXPECT_EQ(_store->progressSteps().size(), 2u);

    ASSERT_TRUE(_log.waitFor("wrong secretKey"));
    const std::string log = _log.all();
    EXPECT_EQ(log.find(test::kSecret), std::string::npos);
    EXPECT_EQ(log.find(test::encodeForm({{"k", std::string(test::kSecret)}}).substr(2)), std::string::npos);
    EXPECT_EQ(log.find("guessed-key-4711"), std::string::npos);
    for (const RequestRow& row : _store->requests()) {
        EXPECT_EQ(row.fieldsJson.find(test::kSecret), std::string::npos);
    }
}

TEST_F(ServerTest, PlainHttpToTheTlsPortGetsNoAnswer) {
    httplib::Client plain("127.0.0.1", _server->port());
    plain.set_connection_timeout(5s);
    plain.set_read_timeout(5s);
    const auto res = plain.Post("/tracker/initialize", test::encodeForm(test::initializeFields("d")), kForm);
    EXPECT_FALSE(res);
    EXPECT_TRUE(_store->players().empty());
    EXPECT_EQ(handshake("d"), 1);  // and the tracker still serves TLS clients
}

TEST_F(ServerTest, AClientTrustingAnotherCaRefusesTheTracker) {
    ASSERT_TRUE(makeDevCertificates(_dir.path() / "other"));
    const auto c = client(10s, CertificatePaths::in(_dir.path() / "other").caCertificate);
    const auto res = c->Post("/tracker/initialize", test::encodeForm(test::initializeFields("d")), kForm);
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error(), httplib::Error::SSLServerVerification);
    EXPECT_TRUE(_store->players().empty());
}

TEST_F(ServerTest, PathsOutsideTheProtocolAnswer404AndBigBodies413) {
    const auto c = client();
    const auto unknown = c->Post("/tracker/initialise", "a=1", kForm);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    EXPECT_EQ(nlohmann::json::parse(unknown->body).at("ServerReturnCode"), 7);
    const auto outside = c->Post("/initialize", test::encodeForm(test::initializeFields("d")), kForm);
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->status, 404);
    const auto big = c->Post("/tracker/initialize", std::string(2 << 20, 'a'), kForm);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->status, 413);
    EXPECT_TRUE(_store->requests().empty());
}

// Chunked and compressed bodies carry no length httplib checks: the limit holds for them too.
TEST_F(ServerTest, ChunkedAndCompressedBodiesAreTakenUpToTheLimitAndRefusedBeyondIt) {
    const auto sendChunked = [&](const std::string& body) {
        const auto c = client();
        return c->Post(
            "/tracker/initialize",
            [&body](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= body.size()) {
                    sink.done();
                    return true;
                }
                const std::size_t n = std::min<std::size_t>(64 * 1024, body.size() - offset);
                return sink.write(body.data() + offset, n);
            },
            kForm);
    };
    const auto small = sendChunked(test::encodeForm(test::initializeFields("chunked-device")));
    ASSERT_TRUE(small) << httplib::to_string(small.error());
    EXPECT_EQ(nlohmann::json::parse(small->body).at("ServerReturnCode"), 0) << small->body;

    std::string big = test::encodeForm(test::initializeFields("big-device"));
    big += "&pad=" + std::string(3 << 20, 'p');
    const auto refused = sendChunked(big);
    ASSERT_TRUE(refused) << httplib::to_string(refused.error());
    EXPECT_EQ(refused->status, 413);
    EXPECT_EQ(refused->get_header_value("Connection"), "close");
    ASSERT_TRUE(_log.waitFor("POST /tracker/initialize -> 413 (body over 1048576 bytes, not read)"));

    // A compressed body is small on the wire; the limit holds for what it unpacks to.
    const auto c = client();
    c->set_compress(true);
    const auto packed = c->Post("/tracker/initialize", big, kForm);
    ASSERT_TRUE(packed) << httplib::to_string(packed.error());
    EXPECT_EQ(packed->status, 413);
    EXPECT_EQ(_store->players().size(), 1u);
}

// Paths outside the protocol are outside text: one counter for all of them, and in the log
// only escaped and cut short.
TEST_F(ServerTest, UnknownPathsShareOneCounterAndAreLoggedEscaped) {
    const auto c = client();
    for (int i = 0; i < 3; ++i) {
        const std::string path = "/tracker/junk" + std::to_string(i) + "%1b%5b2J%07" + std::string(500, 'x');
        const auto res = c->Post(path.c_str(), "a=1", kForm);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404);
    }
    EXPECT_EQ(_server->hits(Server::kOtherEndpoint), 3u);
    EXPECT_EQ(_server->hits("/junk0\x1b[2J\a"), 0u);
    ASSERT_TRUE(_log.waitFor("POST /tracker/junk2\\x1b[2J\\x07xxx"));
    const std::string log = _log.all();
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    EXPECT_EQ(log.find('\a'), std::string::npos);
    EXPECT_EQ(log.find(std::string(200, 'x')), std::string::npos) << "a path was logged whole";
    EXPECT_NE(log.find("(519 bytes)"), std::string::npos) << log;
}

TEST_F(ServerTest, FormsLongerThanHttplibsOwnLimitAreTakenUpToMaxBodyBytes) {
    // httplib alone refuses urlencoded bodies over 8 KiB; the limit is maxBodyBytes (and
    // each field's own, which lets a receipt run to 256 KiB).
    const std::int64_t player = handshake("long-receipt");
    Fields fields = test::endpointFields("/payment", player);
    test::setField(fields, "receipt", std::string(200 * 1024, 'r'));
    const auto res = post("/payment", fields);
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200) << res->body;
    const auto requests = _store->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(nlohmann::json::parse(requests.back().fieldsJson).value("receipt", ""),
              std::string(200 * 1024, 'r'));
}

TEST_F(ServerTest, EveryLogLineStartsWithItsUtcTime) {
    handshake("timed");
    post("/nowhere", test::initializeFields("x"));
    ASSERT_TRUE(_log.waitFor("/nowhere"));
    const std::string log = _log.all();
    std::size_t lines = 0;
    for (std::size_t start = 0; start < log.size();) {
        const std::size_t end = std::min(log.find('\n', start), log.size());
        const std::string line = log.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        ++lines;
        EXPECT_TRUE(std::regex_search(line, std::regex(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z )")))
            << line;
    }
    EXPECT_GE(lines, 2u);
}

TEST_F(ServerTest, AStatusFaultReplacesTheAnswerUntilCleared) {
    Fault fault;
    fault.status = 503;
    ASSERT_TRUE(_server->faults().set("/performance", fault));
    for (int i = 0; i < 2; ++i) {
        const auto res = post("/performance", performance());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 503);
        EXPECT_EQ(res->body, "");
    }
    EXPECT_EQ(_store->requestCount("/performance"), 0);
    EXPECT_EQ(handshake("other endpoints unaffected"), 1);

    _server->faults().clear("/performance");
    const auto res = post("/performance", performance());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(_store->requestCount("/performance"), 1);
}

TEST_F(ServerTest, ABodyFaultSendsThatBodyForTheCountedRequests) {
    Fault fault;
    fault.body = R"({"ServerReturnCode":3})";
    fault.times = 2;
    ASSERT_TRUE(_server->faults().set(FaultSwitch::kAllEndpoints, fault));
    for (int i = 0; i < 2; ++i) {
        const auto res = post("/initialize", test::initializeFields("d"));
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->body, R"({"ServerReturnCode":3})");
    }
    EXPECT_TRUE(_store->players().empty());
    EXPECT_EQ(handshake("d"), 1);  // the third request finds the tracker behaving
    EXPECT_TRUE(_server->faults().empty());
}

TEST_F(ServerTest, CloseWithoutAnswerGivesTheClientNothing) {
    Fault fault;
    fault.closeWithoutAnswer = true;
    ASSERT_TRUE(_server->faults().set("/initialize", fault));
    const auto res = post("/initialize", test::initializeFields("d"));
    EXPECT_FALSE(res);
    EXPECT_EQ(_server->hits("/initialize"), 1u);
    EXPECT_TRUE(_store->players().empty());
    _server->faults().clearAll();
    EXPECT_EQ(handshake("d"), 1);
}

TEST_F(ServerTest, AResetMidAnswerLosesTheAnswerButNotTheRequest) {
    Fault fault;
    fault.resetAfterBytes = 5;
    ASSERT_TRUE(_server->faults().set("/performance", fault));
    const auto res = post("/performance", performance());
    EXPECT_FALSE(res);
    ASSERT_TRUE(_log.waitFor("/performance [fault resetAfter=5] -> 200 code=0"));
    EXPECT_EQ(_store->requestCount("/performance"), 1);  // handled, only the answer was cut
}

TEST_F(ServerTest, AnOversizedBodyIsStillTheRealAnswer) {
    Fault fault;
    fault.bodyBytes = 70000;
    ASSERT_TRUE(_server->faults().set("/initialize", fault));
    const auto res = post("/initialize", test::initializeFields("d"));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body.size(), 70000u);
    EXPECT_EQ(nlohmann::json::parse(res->body).at("playerId"), 1);
}

TEST_F(ServerTest, ADrippedBodyArrivesIntactInPieces) {
    Fault fault;
    fault.dripBytesPerSecond = 200;  // 10 bytes every 50 ms
    ASSERT_TRUE(_server->faults().set("/performance", fault));
    httplib::Request req;
    req.method = "POST";
    req.path = "/tracker/performance";
    req.body = test::encodeForm(performance());
    req.set_header("Content-Type", kForm);
    int pieces = 0;
    std::string body;
    req.content_receiver = [&](const char* data, std::size_t size, std::uint64_t, std::uint64_t) {
        ++pieces;
        body.append(data, size);
        return true;
    };
    const auto res = client()->send(req);
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(body, R"({"ServerReturnCode":0})");
    EXPECT_GE(pieces, 2);
}

TEST_F(ServerTest, ADelayedAnswerReachesAPatientClient) {
    Fault fault;
    fault.delay = 200ms;
    ASSERT_TRUE(_server->faults().set("/performance", fault));
    const auto res = post("/performance", performance(), 10s);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(_store->requestCount("/performance"), 1);
}

TEST_F(ServerTest, AClientThatGivesUpDuringTheDelayIsNotStored) {
    Fault fault;
    fault.delay = 3s;
    ASSERT_TRUE(_server->faults().set("/performance", fault));
    const auto res = post("/performance", performance(), 300ms);
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error(), httplib::Error::Read);
    ASSERT_TRUE(_log.waitFor("client hung up during the delay, not stored"));
    EXPECT_EQ(_store->requestCount("/performance"), 0);

    _server->faults().clearAll();
    const auto again = post("/performance", performance(), 300ms);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    EXPECT_EQ(_store->requestCount("/performance"), 1);
}

TEST_F(ServerTest, FaultsSwitchSafelyWhileRequestsRun) {
    std::atomic<bool> done{false};
    std::thread toggler([&] {
        Fault fault;
        fault.status = 503;
        while (!done) {
            _server->faults().set(FaultSwitch::kAllEndpoints, fault);
            std::this_thread::yield();
            _server->faults().clearAll();
        }
    });
    int accepted = 0;
    for (int i = 0; i < 30; ++i) {
        const auto res = post("/performance", performance());
        ASSERT_TRUE(res);
        ASSERT_TRUE(res->status == 200 || res->status == 503) << res->status;
        accepted += res->status == 200 ? 1 : 0;
    }
    done = true;
    toggler.join();
    // Every accepted request is stored exactly once; refused ones not at all.
    EXPECT_EQ(_store->requestCount("/performance"), accepted);
    EXPECT_EQ(_server->hits("/performance"), 30u);
}

TEST_F(ServerTest, StopCutsALongDelayShort) {
    Fault fault;
    fault.delay = 10min;
    ASSERT_TRUE(_server->faults().set("/performance", fault));
    bool answered = true;
    std::thread request([&] { answered = static_cast<bool>(post("/performance", performance(), 10min)); });
    ASSERT_TRUE(_server->waitForHits("/performance", 1, 10s));
    _server->stop();  // returns long before the delay would end, or the test times out
    request.join();
    EXPECT_FALSE(answered);
    EXPECT_EQ(_store->requestCount("/performance"), 0);
    EXPECT_FALSE(_server->running());
}

TEST_F(ServerTest, StopRightAfterStartDoesNotHang) {
    // A stop that came before the listening loop ran used to be lost, hanging the join.
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(_server->running());
        _server->stop();
        EXPECT_FALSE(_server->running());
        startServer();
    }
}

}  // namespace
}  // namespace tracker
