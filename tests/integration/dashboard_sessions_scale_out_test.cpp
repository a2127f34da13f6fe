// Two tracker processes on one PostgreSQL behind HAProxy (round robin): a browser that
// logged in through one finds its session at both, and its logout holds at both. With
// sessions kept by each process, half of the page loads went back to the login page.

#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.hpp"
#include "tests/support/loopback_port.hpp"
#include "tests/support/postgres_cluster.hpp"
#include "tests/support/temp_dir.hpp"
#include "tracker/transport/certificates.hpp"

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::PostgresCluster;

// The test builds a small cluster and acts as the browser with a plain HTTPS client. The database
// comes first, then the certificates and key files the trackers share, the trackers one by one,
// and HAProxy in front of them. Each request uses a new connection, so successive requests reach
// different trackers while the session cookie is carried along by hand. The login, the page loads,
// the logout and the loads after it all go through the same front port.
constexpr int kTrackers = 2;
constexpr int kPageLoads = 20;
// The token goes into the form body as it is, so it has to consist of characters that need no
// percent-encoding.
const std::string kToken = "scale-out-admin-token-0123456789abcdef";

bool waitUntilAccepting(int port, ChildProcess& child) {
    const auto until = std::chrono::steady_clock::now() + 30s;
    // The wait ends early when the process has died, so a failed start is reported at once and not
    // after 30 seconds.
    while (std::chrono::steady_clock::now() < until && child.running()) {
        if (testsupport::acceptsConnections(port)) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

TEST(DashboardSessionsScaleOut, ASessionHoldsAtEveryTrackerBehindHaproxy) {
    std::string error;
    auto cluster = PostgresCluster::start(&error);
    if (!cluster) {
        // Where the cluster is required its absence is a failure; elsewhere the test is skipped.
        if (PostgresCluster::required()) FAIL() << "PostgreSQL is required in CI: " << error;
        GTEST_SKIP() << error;
    }
    if (!std::filesystem::exists("/usr/sbin/haproxy")) {
        if (PostgresCluster::required()) FAIL() << "HAProxy is required in CI";
        GTEST_SKIP() << "no /usr/sbin/haproxy";
    }
    ASSERT_TRUE(cluster->createDatabase("tracker", &error)) << error;
    testsupport::TempDir tmp;
    const std::filesystem::path dir = tmp.path();
    // Both trackers use these certificates, so one CA file lets the client verify whichever of
    // them answers.
    ASSERT_TRUE(tracker::makeDevCertificates(dir / "certs", &error)) << error;
    std::ofstream(dir / "secret-key") << "sessions-secret\n";
    // The line holds a name and then the token; the login below sends the token alone.
    std::ofstream(dir / "admin-token") << "ops " << kToken << '\n';
    ::chmod((dir / "admin-token").c_str(), 0600);

    std::vector<std::unique_ptr<ChildProcess>> trackers;
    std::vector<int> ports;
    for (int i = 0; i < kTrackers; ++i) {
        ports.push_back(testsupport::freeLoopbackPort());
        // The database, certificates and keys are common to both trackers, while each has its own
        // port, data directory and log.
        trackers.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{SKYDIVE_BINARY_DIR "/tracker/skydive-tracker", "serve", "--database",
                                     cluster->url("tracker"), "--data-dir",
                                     (dir / ("t" + std::to_string(i))).string(), "--cert-dir",
                                     (dir / "certs").string(), "--port", std::to_string(ports.back()),
                                     "--game-id", "7", "--secret-key-file", (dir / "secret-key").string(),
                                     "--admin-token-file", (dir / "admin-token").string()},
            dir / ("tracker-" + std::to_string(i) + ".log")));
        // One after the other: both make the sessions table on start.
        ASSERT_TRUE(waitUntilAccepting(ports[i], *trackers[i])) << "tracker " << i << " did not start";
    }
    const int front = testsupport::freeLoopbackPort();
    std::ofstream cfg(dir / "haproxy.cfg");
    // In TCP mode HAProxy passes the encrypted stream through, so TLS ends at the tracker and the
    // balancing is done per connection, not per request.
    cfg << "global\n  maxconn 400\ndefaults\n  mode tcp\n  timeout connect 2s\n  timeout client 60s\n"
           "  timeout server 60s\nfrontend dashboard\n  bind 127.0.0.1:"
        << front << "\n  default_backend trackers\nbackend trackers\n  balance roundrobin\n";
    for (int i = 0; i < kTrackers; ++i) cfg << "  server t" << i << " 127.0.0.1:" << ports[i] << "\n";
    // Closing writes out the buffered text before HAProxy reads the file.
    cfg.close();
    // -db keeps HAProxy in the foreground, so the child process watched here is the proxy itself.
    ChildProcess haproxy({"/usr/sbin/haproxy", "-db", "-f", (dir / "haproxy.cfg").string()},
                         dir / "haproxy.log");
    ASSERT_TRUE(waitUntilAccepting(front, haproxy)) << "haproxy did not start";

    // A fresh connection per load, as HAProxy deals them out: one tracker, then the other.
    const auto client = [&] {
        auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", front);
        c->set_ca_cert_path(tracker::CertificatePaths::in(dir / "certs").caCertificate.string());
        c->enable_server_certificate_verification(true);
        // A connection kept open would stay with one tracker and never show the other.
        c->set_keep_alive(false);
        return c;
    };
    const auto login =
        client()->Post("/dashboard/login", "token=" + kToken, "application/x-www-form-urlencoded");
    ASSERT_TRUE(login);
    ASSERT_EQ(login->status, 303);
    const std::string setCookie = login->get_header_value("Set-Cookie");
    // Only the name=value part before the first semicolon is sent back; the attributes after it
    // are meant for the browser.
    const httplib::Headers browser = {{"Cookie", setCookie.substr(0, setCookie.find(';'))}};
    int served = 0;
    for (int i = 0; i < kPageLoads; ++i) {
        const auto page = client()->Get("/dashboard/players", browser);
        // The client does not follow redirects by default, so a page sent to the login arrives as
        // a redirect and is not counted; neither is a request that got no answer.
        served += page && page->status == 200;
    }
    EXPECT_EQ(served, kPageLoads) << "page loads sent back to the login page";

    const auto settings = client()->Get("/dashboard/settings", browser);
    ASSERT_TRUE(settings);
    const std::string marker = "name=\"csrf\" value=\"";
    const auto at = settings->body.find(marker);
    ASSERT_NE(at, std::string::npos) << "no CSRF token on the settings page";
    // The form's token is the 32 characters right after the marker, and it is posted together with
    // the session cookie it was issued for.
    const auto logout =
        client()->Post("/dashboard/logout", browser, "csrf=" + settings->body.substr(at + marker.size(), 32),
                       "application/x-www-form-urlencoded");
    ASSERT_TRUE(logout);
    EXPECT_EQ(logout->status, 303);
    int stillIn = 0;
    // Four loads in turn reach each of the two trackers twice, including the one that did not
    // handle the logout.
    for (int i = 0; i < 2 * kTrackers; ++i) {
        const auto page = client()->Get("/dashboard/players", browser);
        stillIn += page && page->status == 200;
    }
    EXPECT_EQ(stillIn, 0) << "logged out at one tracker, still in at another";
}

}  // namespace
