// Three skydive-tracker processes on one PostgreSQL database behind HAProxy (TCP mode, TLS
// passed through), as a studio deploys them. Clients spread over the trackers report with
// an Idempotency-Key each and resend the same request, same key, on any failure; one
// tracker is killed with SIGKILL mid-load. The database then holds every report exactly
// once. Counts only: speed is for bench/tracker_load_bench.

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
constexpr int kReports = 24;  // per client, progress and session reports in turn
constexpr std::int32_t kGameId = 7;
constexpr const char* kSecret = "scale-out-s3cret";
constexpr auto kDeadline = 90s;  // no request starts after this
constexpr const char* kForm = "application/x-www-form-urlencoded";

using Child = testsupport::ChildProcess;

bool waitUntilAccepting(int port, Child& child) {
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until && child.running()) {
        if (testsupport::acceptsConnections(port)) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

std::string encode(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        body += body.empty() ? "" : "&";
        body += name + "=";
        for (unsigned char c : value) {
            if (std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.') {
                body.push_back(static_cast<char>(c));
            } else {
                static constexpr char kHex[] = "0123456789ABCDEF";
                body += {'%', kHex[c >> 4], kHex[c & 0x0F]};
            }
        }
    }
    return body;
}

std::vector<std::pair<std::string, std::string>> common() {
    return {{"clientApiVersion", "1"}, {"secretKey", kSecret}, {"gameId", std::to_string(kGameId)}};
}

// 128 random bits as 32 hex digits, as the client makes its keys.
std::string newKey(std::mt19937_64& random) {
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(random()),
                  static_cast<unsigned long long>(random()));
    return text;
}

struct ClientResult {
    int resends = 0;
    bool done = false;
    std::string failure;
};

// One player: a handshake, then kReports reports; each is resent unchanged with its key
// until accepted, on a new connection after any failure.
void runClient(int index, int port, const std::string& caFile, std::atomic<int>& accepted,
               std::chrono::steady_clock::time_point deadline, ClientResult& out) {
    std::mt19937_64 random(static_cast<std::uint64_t>(index) * 7919 + 17);
    std::unique_ptr<httplib::SSLClient> http;
    const auto connect = [&] {
        http = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
        http->set_ca_cert_path(caFile);
        http->enable_server_certificate_verification(true);
        http->set_keep_alive(true);
        http->set_connection_timeout(5s);
        http->set_read_timeout(10s);
    };
    connect();
    // Sends until a ServerReturnCode 0 comes back; false when the deadline passes.
    const auto send = [&](const std::string& path, const std::string& body, const httplib::Headers& headers,
                          nlohmann::json& answer) {
        for (bool first = true;; first = false) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            if (!first) {
                ++out.resends;
                connect();
                std::this_thread::sleep_for(50ms);
            }
            const auto res = http->Post(path.c_str(), headers, body, kForm);
            if (!res || res->status != 200) {
                continue;
            }
            answer = nlohmann::json::parse(res->body, nullptr, false);
            if (answer.is_object() && answer.value("ServerReturnCode", -99) == 0) {
                return true;
            }
            if (!answer.is_object() || answer.value("ServerReturnCode", -99) != -1) {
                out.failure = path + " refused: " + res->body;
                return false;
            }
        }
    };
    auto init = common();
    init.insert(init.end(), {{"platform", "0"},
                             {"environment", "3"},
                             {"deviceId", "scale-device-" + std::to_string(index)},
                             {"userAge", "0"},
                             {"lang", "English"},
                             {"deviceModel", "Rig"},
                             {"deviceOs", "Linux"},
                             {"clientVersion", "1.12"},
                             {"refSource", "NotIntegrated"},
                             {"adjustId", "NotIntegrated"}});
    nlohmann::json answer;
    if (!send("/tracker/initialize", encode(init), {}, answer)) {
        out.failure = out.failure.empty() ? "handshake did not get through" : out.failure;
        return;
    }
    const std::string player = std::to_string(answer.at("playerId").get<std::int64_t>());
    for (int r = 0; r < kReports; ++r) {
        auto fields = common();
        fields.emplace_back("playerId", player);
        std::string path;
        if (r % 2 == 0) {
            path = "/tracker/updatePlayerProgress";
            fields.emplace_back("progress", "[{\"stepName\":\"L" + std::to_string(r) +
                                                "\",\"stepCount\":1,\"stepDuration\":" +
                                                std::to_string(index) + ",\"status\":1}]");
        } else {
            path = "/tracker/updateSession";
            fields.insert(fields.end(), {{"duration", std::to_string(r)},
                                         {"rewardedWatched", "0"},
                                         {"interstitialWatched", "0"},
                                         {"bannerWatched", "0"}});
        }
        const httplib::Headers headers = {{"Idempotency-Key", newKey(random)}};
        if (!send(path, encode(fields), headers, answer)) {
            out.failure = out.failure.empty() ? path + " did not get through by the deadline" : out.failure;
            return;
        }
        ++accepted;
        std::this_thread::sleep_for(5ms);
    }
    out.done = true;
}

TEST(TrackerScaleOut, ThreeTrackersBehindHaproxyStoreEveryReportOnceThroughAKill) {
    ::signal(SIGPIPE, SIG_IGN);  // writes to a killed tracker must fail, not end the test
    std::string error;
    auto cluster = PostgresCluster::start(&error);
    if (!cluster) {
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
    ASSERT_TRUE(tracker::makeDevCertificates(dir / "certs", &error)) << error;
    std::ofstream(dir / "secret-key") << kSecret << '\n';

    std::vector<std::unique_ptr<Child>> trackers;
    std::vector<int> ports;
    for (int i = 0; i < kTrackers; ++i) {
        ports.push_back(testsupport::freeLoopbackPort());
        const auto data = dir / ("tracker-" + std::to_string(i));
        trackers.push_back(std::make_unique<Child>(
            std::vector<std::string>{
                SKYDIVE_BINARY_DIR "/tracker/skydive-tracker", "serve", "--database", url, "--data-dir",
                data.string(), "--cert-dir", (dir / "certs").string(), "--port", std::to_string(ports.back()),
                "--game-id", std::to_string(kGameId), "--secret-key-file", (dir / "secret-key").string()},
            dir / ("tracker-" + std::to_string(i) + ".log")));
    }
    for (int i = 0; i < kTrackers; ++i) {
        ASSERT_TRUE(waitUntilAccepting(ports[i], *trackers[i])) << "tracker " << i << " did not start";
    }

    // As in tracker/haproxy.cfg.example, with loopback ports and quick health checks.
    const int front = testsupport::freeLoopbackPort();
    std::ofstream cfg(dir / "haproxy.cfg");
    cfg << "global\n  maxconn 4096\ndefaults\n  mode tcp\n  timeout connect 2s\n  timeout client 60s\n"
           "  timeout server 60s\n  option redispatch\n  retries 3\n"
           "frontend tracker\n  bind 127.0.0.1:"
        << front << "\n  default_backend trackers\nbackend trackers\n  balance roundrobin\n";
    for (int i = 0; i < kTrackers; ++i) {
        cfg << "  server t" << i << " 127.0.0.1:" << ports[i] << " check inter 200ms fall 1 rise 2\n";
    }
    cfg.close();
    Child haproxy({"/usr/sbin/haproxy", "-db", "-f", (dir / "haproxy.cfg").string()}, dir / "haproxy.log");
    ASSERT_TRUE(waitUntilAccepting(front, haproxy)) << "haproxy did not start";

    std::atomic<int> accepted{0};
    std::vector<ClientResult> results(kClients);
    std::vector<std::thread> clients;
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    const std::string caFile = tracker::CertificatePaths::in(dir / "certs").caCertificate.string();
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back(runClient, i, front, caFile, std::ref(accepted), deadline, std::ref(results[i]));
    }
    // Mid-load, one tracker dies without a chance to finish anything.
    while (accepted < kClients * kReports / 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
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

    const auto count = [&](const std::string& sql) {
        std::string why;
        const std::string value = cluster->query("tracker", sql, &why);
        EXPECT_TRUE(why.empty()) << why;
        return value.empty() ? -1 : std::stoll(value);
    };
    const long long half = kClients * kReports / 2;
    EXPECT_EQ(count("SELECT count(*) FROM players"), kClients);
    EXPECT_EQ(count("SELECT count(*) FROM requests WHERE endpoint = '/updatePlayerProgress'"), half);
    EXPECT_EQ(count("SELECT count(*) FROM requests WHERE endpoint = '/updateSession'"), half);
    EXPECT_EQ(count("SELECT count(*) FROM progress"), half);
    EXPECT_EQ(count("SELECT count(*) FROM sessions"), half);
    EXPECT_EQ(count("SELECT count(DISTINCT (player_id, step_name)) FROM progress"), half);
    EXPECT_EQ(count("SELECT count(*) FROM idempotency_keys"), 2 * half);
    // Each tracker took a share of the clients before the kill.
    for (int i = 0; i < kTrackers; ++i) {
        std::ifstream log(dir / ("tracker-" + std::to_string(i) + ".log"));
        const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("POST /tracker/update"), std::string::npos)
            << "tracker " << i << " served no report";
    }
}

}  // namespace
