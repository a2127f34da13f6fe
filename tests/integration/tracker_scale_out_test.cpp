// Three skydive-tracker processes on one PostgreSQL database behind HAProxy (TCP mode, TLS
// passed through), as a studio deploys them. Clients spread over the trackers report with
// an Idempotency-Key each and resend the same request, same key, on any failure; one
// tracker is killed with SIGKILL mid-load. The database then holds every report exactly
// once. Counts only: speed is for bench/tracker_load_bench.

#include "tests/integration/resending_client.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/postgres_cluster.hpp"
#include "tracker/transport/certificates.hpp"
#include "tests/support/loopback_port.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include "tests/support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using testsupport::PostgresCluster;

constexpr int kTrackers = 3;
constexpr int kClients = 48;
// Has to stay even, since the checks at the end expect exactly half of the reports to be of each
// kind.
constexpr int kReports = 24;  // per client, progress and session reports in turn
constexpr std::int32_t kGameId = 7;
constexpr const char* kSecret = "scale-out-s3cret";
constexpr auto kDeadline = 90s;  // no request starts after this

using Child = testsupport::ChildProcess;
using resending::ClientResult;
using resending::waitUntilAccepting;

// The clients see only HAProxy's port, while the final counts are read straight from the database
// and do not depend on which tracker handled a report.
TEST(TrackerScaleOut, ThreeTrackersBehindHaproxyStoreEveryReportOnceThroughAKill) {
    ::signal(SIGPIPE, SIG_IGN);  // writes to a killed tracker must fail, not end the test
    std::string error;
    auto cluster = PostgresCluster::start(&error);
    if (!cluster) {
        // A missing PostgreSQL or HAProxy merely skips the test, unless the environment is marked
        // as requiring them; then it fails, so that the test cannot drop out unnoticed.
        if (PostgresCluster::required()) {
            FAIL() << "PostgreSQL is required in CI: " << error;
        }
        GTEST_SKIP() << error;
    }
    if (!std::filesystem::exists("/usr/sbin/haproxy")) {
        if (PostgresCluster::required()) {
            FAIL() << "HAProxy is required in CI";
        }
        GTEST_SKIP() << "no /usr/sbin/haproxy";
    }
    ASSERT_TRUE(cluster->createDatabase("tracker", &error)) << error;
    const std::string url = cluster->url("tracker");

    testsupport::TempDir tmp;
    const std::filesystem::path dir = tmp.path();
    // All trackers share these certificates. TLS ends at the tracker and not at HAProxy, so a
    // client must be able to verify whichever one it reaches with the same CA file.
    ASSERT_TRUE(tracker::makeDevCertificates(dir / "certs", &error)) << error;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a tracker reads it.
    std::ofstream(dir / "secret-key") << kSecret << '\n';

    std::vector<std::unique_ptr<Child>> trackers;
    std::vector<int> ports;
    for (int i = 0; i < kTrackers; ++i) {
        ports.push_back(testsupport::freeLoopbackPort());
        // Data directory and log are separate for each tracker; the database is what they share.
        const auto data = dir / ("tracker-" + std::to_string(i));
        trackers.push_back(std::make_unique<Child>(
            std::vector<std::string>{
                SKYDIVE_BINARY_DIR "/tracker/skydive-tracker", "serve", "--database", url, "--data-dir",
                data.string(), "--cert-dir", (dir / "certs").string(), "--port", std::to_string(ports.back()),
                "--game-id", std::to_string(kGameId), "--secret-key-file", (dir / "secret-key").string()},
            dir / ("tracker-" + std::to_string(i) + ".log")));
    }
    // Waiting starts only after all processes are launched, so they come up side by side.
    for (int i = 0; i < kTrackers; ++i) {
        ASSERT_TRUE(waitUntilAccepting(ports[i], *trackers[i])) << "tracker " << i << " did not start";
    }

    const int front = testsupport::freeLoopbackPort();
    resending::writeHaproxyConfig(dir / "haproxy.cfg", front, ports);
    // The -db option keeps HAProxy in the foreground, so the child process held here is the proxy
    // itself.
    Child haproxy({"/usr/sbin/haproxy", "-db", "-f", (dir / "haproxy.cfg").string()}, dir / "haproxy.log");
    ASSERT_TRUE(waitUntilAccepting(front, haproxy)) << "haproxy did not start";

    std::atomic<int> accepted{0};
    // Sized up front, like players below: the threads hold references to the elements, which a
    // reallocation would invalidate.
    std::vector<ClientResult> results(kClients);
    std::vector<std::thread> clients;
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    const std::string caFile = tracker::CertificatePaths::in(dir / "certs").caCertificate.string();
    std::vector<resending::Player> players(kClients);
    for (int i = 0; i < kClients; ++i) {
        players[i] = {resending::common(kGameId, kSecret), "scale-device-" + std::to_string(i), kReports, i,
                      static_cast<std::uint64_t>(i) * 7919 + 17};
        // std::thread copies front, caFile and deadline, while the player, the counter and the
        // result are passed by reference and must live until the joins below.
        clients.emplace_back(resending::runClient, std::cref(players[i]), front, caFile, std::ref(accepted),
                             deadline, std::ref(results[i]));
    }
    // Mid-load, one tracker dies without a chance to finish anything.
    while (accepted < kClients * kReports / 3 && std::chrono::steady_clock::now() < deadline) {
        // The loop waits for 48 * 24 / 3 = 384 of the 1152 reports, which leaves about two thirds
        // to be sent around or after the kill. The deadline ends the wait if reports stop being
        // accepted.
        std::this_thread::sleep_for(5ms);
    }
    // SIGKILL cannot be caught, so this tracker gets no chance to finish or roll back open work
    // itself.
    trackers[0]->stop(SIGKILL);
    for (auto& t : clients) {
        t.join();
    }
    int resends = 0;
    for (int i = 0; i < kClients; ++i) {
        EXPECT_TRUE(results[i].done) << "client " << i << ": " << results[i].failure;
        resends += results[i].resends;
    }
    std::printf("%d reports accepted over %d trackers, %d resends after the kill\n", accepted.load(),
                kTrackers, resends);

    // Returns -1 for an empty answer, a value no count can have, so the comparison fails as well
    // as the check on the error text.
    const auto count = [&](const std::string& sql) {
        std::string why;
        const std::string value = cluster->query("tracker", sql, &why);
        EXPECT_TRUE(why.empty()) << why;
        return value.empty() ? -1 : std::stoll(value);
    };
    // 48 * 24 / 2 = 576 reports of each kind.
    const long long half = kClients * kReports / 2;
    EXPECT_EQ(count("SELECT count(*) FROM players"), kClients);
    EXPECT_EQ(count("SELECT count(*) FROM requests WHERE endpoint = '/updatePlayerProgress'"), half);
    EXPECT_EQ(count("SELECT count(*) FROM requests WHERE endpoint = '/updateSession'"), half);
    EXPECT_EQ(count("SELECT count(*) FROM progress"), half);
    EXPECT_EQ(count("SELECT count(*) FROM sessions"), half);
    // Together with the total above, this shows that no player has the same step stored twice: a
    // duplicate would raise the total but not the distinct count.
    EXPECT_EQ(count("SELECT count(DISTINCT (player_id, step_name)) FROM progress"), half);
    // One key for each report of either kind, 1152 in all; a resend reuses its key and must not
    // add a row.
    EXPECT_EQ(count("SELECT count(*) FROM idempotency_keys"), 2 * half);
    // Each tracker took a share of the clients before the kill.
    for (int i = 0; i < kTrackers; ++i) {
        // The killed tracker is checked too, as its log file remains after the process is gone.
        std::ifstream log(dir / ("tracker-" + std::to_string(i) + ".log"));
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        // This prefix matches both kinds of report but not a handshake, so a tracker that served
        // only handshakes fails here.
        EXPECT_NE(text.find("POST /tracker/update"), std::string::npos)
            << "tracker " << i << " served no report";
    }
}

}  // namespace
