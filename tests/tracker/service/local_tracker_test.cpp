/*
 * Starts a LocalTracker in a temporary directory and posts to it over HTTPS as a client would,
 * then checks the answer, the stored player and the log line. The second test starts one over an
 * incomplete certificate directory and expects null with the reason in the error text.
 */
#include "tracker/service/local_tracker.hpp"

#include "tests/tracker/test_support.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include "tests/support/temp_dir.hpp"

namespace tracker {
namespace {

TEST(LocalTracker, ServesHttpsOnLoopbackWithItsOwnCertificates) {
    testsupport::TempDir dir;
    test::LogSink log;
    ServerOptions options;
    options.log = log.writer();
    std::string error;
    const auto tracker = LocalTracker::start(dir.path(), test::testConfig(), options, &error);
    ASSERT_NE(tracker, nullptr) << error;
    EXPECT_EQ(tracker->caFile(), dir.path() / "certs" / "ca.pem");
    EXPECT_EQ(tracker->baseUrl().rfind("https://127.0.0.1:", 0), 0u) << tracker->baseUrl();

    httplib::SSLClient client("127.0.0.1", tracker->server().port());
    // The client trusts the CA file the tracker reports, so a successful post also shows that the
    // served certificate chains to that CA.
    client.set_ca_cert_path(tracker->caFile().string());
    client.enable_server_certificate_verification(true);
    const auto res = client.Post("/tracker/initialize", test::encodeForm(test::initializeFields("device")),
                                 "application/x-www-form-urlencoded");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(nlohmann::json::parse(res->body).at("playerId"), 1);
    EXPECT_EQ(tracker->store().players().size(), 1u);
    // The server logs from another thread, so the line is waited for.
    EXPECT_TRUE(log.waitFor("POST /tracker/initialize -> 200 code=0"));
}

TEST(LocalTracker, ReportsWhyItCannotStart) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "certs");
    std::ofstream(dir.path() / "certs" / "ca.pem") << "partial set";
    std::string error;
    EXPECT_EQ(LocalTracker::start(dir.path(), test::testConfig(), {}, &error), nullptr);
    EXPECT_NE(error.find("only part"), std::string::npos) << error;
}

}  // namespace
}  // namespace tracker
