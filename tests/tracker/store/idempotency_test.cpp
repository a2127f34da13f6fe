// Idempotency-Key handling from the wire to the store: a resend with the same key after a
// lost answer is answered as the first copy was and stores nothing.
#include "tracker/service/local_tracker.hpp"

#include "tests/tracker/test_support.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include "tests/support/temp_dir.hpp"

namespace tracker {
namespace {

using namespace std::chrono_literals;
constexpr const char* kForm = "application/x-www-form-urlencoded";

// Starts a tracker on a temporary directory and registers one player over HTTPS, whose id the
// reports then carry. Requests go through a real client and server, while stored rows are counted
// directly in the tracker's store.
class IdempotencyTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ServerOptions options;
        options.log = _log.writer();
        _tracker = LocalTracker::start(_dir.path(), test::testConfig(), options, &error);
        ASSERT_NE(_tracker, nullptr) << error;
        const auto res = post("/initialize", test::initializeFields("device"), std::nullopt);
        ASSERT_TRUE(res);
        _player = nlohmann::json::parse(res->body).at("playerId").get<std::int64_t>();
    }

    httplib::Result post(std::string_view endpoint, const test::Fields& fields,
                         std::optional<std::string> key) const {
        // A new client for each call keeps a connection cut in one step from affecting the next.
        // No key means no header at all, which is not the same as an empty key.
        httplib::SSLClient c("127.0.0.1", _tracker->server().port());
        c.set_ca_cert_path(_tracker->caFile().string());
        c.enable_server_certificate_verification(true);
        c.set_read_timeout(10s);
        httplib::Headers headers;
        if (key) {
            headers.emplace("Idempotency-Key", *key);
        }
        return c.Post(("/tracker" + std::string(endpoint)).c_str(), headers, test::encodeForm(fields), kForm);
    }
    std::int64_t rows(std::string_view endpoint) const {
        return _tracker->store().requestCount(std::string(endpoint));
    }

    testsupport::TempDir _dir;
    test::LogSink _log;
    // Declared after _dir and _log, hence destroyed before them: the tracker is given that
    // directory and that log's writer and must not outlive them.
    std::unique_ptr<LocalTracker> _tracker;
    std::int64_t _player = 0;
};

// The answer is cut after the store committed; the client resends with the same key.
TEST_F(IdempotencyTest, AResendAfterACutAnswerIsAnsweredAlikeAndStoredOnce) {
    const test::Fields fields = test::endpointFields("/updatePlayerProgress", _player);
    Fault cut;
    // The answer is cut after three bytes, and only once, so the resend meets no fault.
    cut.resetAfterBytes = 3;
    cut.times = 1;
    ASSERT_TRUE(_tracker->faults().set("/updatePlayerProgress", cut));
    const auto lost = post("/updatePlayerProgress", fields, "4f1c2a9e0b7d4c3e8a6f5b2d1c0e9a87");
    // The cut may show as a failed call or as a shortened body, and either will do; only a whole
    // answer, status 200 with its closing brace, fails the test.
    EXPECT_FALSE(lost && lost->status == 200 && lost->body.find('}') != std::string::npos);
    EXPECT_EQ(rows("/updatePlayerProgress"), 1);  // stored before the cut
    // The request count alone would miss a resend that repeated the progress, so the steps are
    // compared as well.
    const std::size_t steps = _tracker->store().progressSteps().size();
    EXPECT_GT(steps, 0u);

    const auto again = post("/updatePlayerProgress", fields, "4f1c2a9e0b7d4c3e8a6f5b2d1c0e9a87");
    ASSERT_TRUE(again) << httplib::to_string(again.error());
    EXPECT_EQ(again->status, 200);
    EXPECT_EQ(nlohmann::json::parse(again->body), nlohmann::json({{"ServerReturnCode", 0}}));
    const auto third = post("/updatePlayerProgress", fields, "4f1c2a9e0b7d4c3e8a6f5b2d1c0e9a87");
    ASSERT_TRUE(third);
    EXPECT_EQ(third->body, again->body);
    EXPECT_EQ(rows("/updatePlayerProgress"), 1);
    EXPECT_EQ(_tracker->store().progressSteps().size(), steps);
    EXPECT_TRUE(_log.waitFor("repeated key"));
}

TEST_F(IdempotencyTest, EveryReportEndpointHonoursTheKeyAndRequestsWithoutOneAreStoredEachTime) {
    for (std::string_view endpoint : RequestHandler::endpoints()) {
        // SetUp has sent an /initialize already, so the counts from zero used below would not fit
        // it.
        if (endpoint == "/initialize") {
            continue;
        }
        SCOPED_TRACE(std::string(endpoint));
        const test::Fields fields = test::endpointFields(endpoint, _player);
        // substr(1) drops the slash: /updateSession gets the key keyupdateSession, and no two
        // endpoints share one.
        const std::string key = "key" + std::string(endpoint).substr(1);
        const auto first = post(endpoint, fields, key);
        const auto second = post(endpoint, fields, key);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->status, 200);
        EXPECT_EQ(second->body, first->body);
        EXPECT_EQ(rows(endpoint), 1);
        // Identical fields without a key are not taken for a resend: 1 row from the keyed pair + 2
        // = 3.
        ASSERT_TRUE(post(endpoint, fields, std::nullopt));
        ASSERT_TRUE(post(endpoint, fields, std::nullopt));
        EXPECT_EQ(rows(endpoint), 3);
    }
}

TEST_F(IdempotencyTest, ABadKeyIsRefusedAndStoresNothing) {
    const test::Fields fields = test::endpointFields("/updateSession", _player);
    // A space, a control character, 201 characters where 200 are still accepted, and bytes outside
    // ASCII.
    const std::string cases[] = {"has space", "tab\there", std::string(201, 'k'), "caf\xC3\xA9"};
    for (const std::string& key : cases) {
        SCOPED_TRACE(key);
        const auto res = post("/updateSession", fields, key);
        ASSERT_TRUE(res);
        // The refusal is read from ServerReturnCode in the body, not from the HTTP status.
        EXPECT_EQ(nlohmann::json::parse(res->body).at("ServerReturnCode"),
                  toInt(ReturnCode::MalformedRequest));
    }
    // An empty header value does not survive the HTTP library; the handler refuses it too.
    const RequestHandler handler(test::testConfig(), _tracker->store());
    EXPECT_EQ(handler.handle("/updateSession", kForm, test::encodeForm(fields), "").code,
              ReturnCode::MalformedRequest);
    EXPECT_EQ(rows("/updateSession"), 0);
    // The accepted side of the limits: 200 characters, each the last printable one in ASCII.
    const auto longest = post("/updateSession", fields, std::string(200, '~'));
    ASSERT_TRUE(longest);
    EXPECT_EQ(nlohmann::json::parse(longest->body).at("ServerReturnCode"), 0);
}

}  // namespace
}  // namespace tracker
