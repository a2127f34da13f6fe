// Many clients at once against the tracker over verified TLS on 127.0.0.1, with the worker
// pool cpp-httplib would have given it on a two-core machine (8 workers) next to the
// tracker's own (a worker per connection, up to 256). Each client: a handshake, 8 progress
// and 4 session reports on one kept-alive connection, 20 ms apart; with `linger` 1 it keeps
// the connection until every client is done, as a connection cache does, and the tracker
// closes it after its 2 s keep-alive. Counters: the answer time the clients saw (p50, p99,
// max, in ms), requests per second and failed requests (timeouts: 10 s).
#include "tests/support/keyed_progress_client.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/postgres_cluster.hpp"
#include "tracker/transport/certificates.hpp"
#include "tracker/service/local_tracker.hpp"
#include "tracker/store/group_commit.hpp"
#include "tracker/store/placed_store.hpp"
#include "tracker/transport/worker_pool.hpp"
#include "tests/support/loopback_port.hpp"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>
#include "tests/support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kSecret = "bench-secret";
constexpr int kProgressReports = 8;
// Has to divide kProgressReports with a quotient of at least 2: runClient sends a session report
// where the remainder is 1, and with a quotient of 1 that remainder does not occur.
constexpr int kSessionReports = 4;
constexpr auto kThinkTime = 20ms;
// Applied separately to connecting, reading and writing, so one request can take longer than this
// in total before it fails.
constexpr auto kTimeout = 10s;

// The answer times the clients saw (p50, p99, max), requests per second and failures.
void reportAnswers(benchmark::State& state, std::vector<Clock::duration>& times, double seconds, int failed) {
    // Sorts the caller's vector in place; the percentiles below index into it.
    std::sort(times.begin(), times.end());
    const auto ms = [&](double p) {
        // With no times, size() - 1 would wrap around to a huge unsigned number.
        if (times.empty()) {
            return 0.0;
        }
        // Adding 0.5 before truncating rounds to the nearest rank. With 100 times, p50 gives 49.5
        // + 0.5 = index 50, p99 gives 98.51, so index 98, and p = 1 gives 99.5, so index 99, the
        // last one.
        const auto rank = static_cast<std::size_t>(p * static_cast<double>(times.size() - 1) + 0.5);
        return std::chrono::duration<double, std::milli>(times[rank]).count();
    };
    state.counters["p50_ms"] = ms(0.50);
    state.counters["p99_ms"] = ms(0.99);
    state.counters["max_ms"] = ms(1.0);
    // Failed requests that were sent count here too, because the clients record the time before
    // they look at the answer.
    state.counters["requests_per_s"] = static_cast<double>(times.size()) / seconds;
    state.counters["failed"] = failed;
}

// A client as the game's is: the tracker's certificate verified, one connection kept alive.
void keepAliveVerified(httplib::SSLClient& http, const std::string& caFile) {
    http.set_ca_cert_path(caFile);
    http.enable_server_certificate_verification(true);
    http.set_keep_alive(true);
    // Small requests leave at once instead of waiting for earlier data to be acknowledged, a delay
    // that would show up in the answer times.
    http.set_tcp_nodelay(true);
    http.set_connection_timeout(kTimeout);
    http.set_read_timeout(kTimeout);
    http.set_write_timeout(kTimeout);
}

// Shared by the client threads without a lock, since it is const and built before main starts
// them.
const std::string kCommon = std::string("clientApiVersion=1&secretKey=") + kSecret + "&gameId=1";

using testsupport::Outcome;

// Adds what each client saw to the benchmark's answer times and failures.
void collect(const std::vector<Outcome>& outcomes, std::vector<Clock::duration>& times, int& failed) {
    for (const Outcome& o : outcomes) {
        times.insert(times.end(), o.times.begin(), o.times.end());
        failed += o.failed;
    }
}

// Waits at go with the other clients, registers to get a player id, then sends the reports under
// that id. If registration yields no id the reports are left out, but done is still counted.
void runClient(int index, int port, const std::string& caFile, bool linger, std::latch& go, std::latch& done,
               Outcome& out) {
    // Counting in a destructor covers the early return as well as the normal end; a client that
    // missed its count would leave lingering clients waiting forever. The object is declared after
    // the HTTP client and so destroyed before it, which keeps the connection open during the wait.
    struct Linger {
        bool on;
        std::latch& done;
        ~Linger() { on ? done.arrive_and_wait() : done.count_down(); }
    };
    httplib::SSLClient http("127.0.0.1", port);
    keepAliveVerified(http, caFile);
    const auto post = [&](const char* path, const std::string& body) -> std::string {
        // No pause before the first request, so the clients hit the tracker together. The pause
        // comes before the clock is read and is not part of the answer time, while the first
        // request's time does include connecting and the TLS handshake.
        if (!out.times.empty()) {
            std::this_thread::sleep_for(kThinkTime);
        }
        const auto start = Clock::now();
        const auto res = http.Post(path, body, "application/x-www-form-urlencoded");
        out.times.push_back(Clock::now() - start);
        if (!res || res->status != 200) {
            ++out.failed;
            return {};
        }
        return res->body;
    };
    go.arrive_and_wait();
    const Linger lingering{linger, done};
    const std::string answer = post(
        "/tracker/initialize", kCommon + "&platform=0&environment=3&deviceId=bench-" + std::to_string(index) +
                                   "&userAge=0&lang=English&deviceModel=Rig&deviceOs=Linux&clientVersion=1.12"
                                   "&refSource=NotIntegrated&adjustId=NotIntegrated");
    // The last argument turns exceptions off: bad or empty text gives a discarded value, which is
    // not an object and ends the client at the check below.
    const auto json = nlohmann::json::parse(answer, nullptr, false);
    if (!json.is_object() || !json.contains("playerId")) {
        return;
    }
    const std::string player = "&playerId=" + std::to_string(json["playerId"].get<long long>());
    for (int r = 0; r < kProgressReports; ++r) {
        // The progress field is a percent-encoded JSON array holding one step, whose name changes
        // with r, from L000 to L007.
        post("/tracker/updatePlayerProgress",
             kCommon + player + "&progress=%5B%7B%22stepName%22%3A%22L00" + std::to_string(r) +
                 "%22%2C%22stepCount%22%3A1%2C%22stepDuration%22%3A9%2C%22status%22%3A1%7D%5D");
        // 8 / 4 = 2, so this holds for r = 1, 3, 5 and 7: a session report after every second
        // progress report.
        if (r % (kProgressReports / kSessionReports) == 1) {
            post("/tracker/updateSession", kCommon + player +
                                               "&duration=30&rewardedWatched=0"
                                               "&interstitialWatched=1&bannerWatched=2");
        }
    }
}

void BM_ConcurrentClients(benchmark::State& state) {
    const auto clients = static_cast<int>(state.range(0));
    const auto workers = static_cast<std::size_t>(state.range(1));
    const bool linger = state.range(2) != 0;
    std::vector<Clock::duration> times;
    int failed = 0;
    double seconds = 0;
    for (auto _ : state) {
        testsupport::TempDir dir;
        tracker::TrackerConfig config;
        config.games.push_back(tracker::defaultGame(1, tracker::SecretKey(kSecret)));
        tracker::ServerOptions options;
        options.log = [](std::string_view) {};
        options.maxConnections = workers;
        // A thousand clients of one game are the load measured, not a flood to refuse.
        options.rates.gamePerSecond = options.rates.gameBurst = 1e9;
        auto tracker = tracker::LocalTracker::start(dir.path(), std::move(config), options);
        if (!tracker) {
            state.SkipWithError("tracker did not start");
            return;
        }
        std::vector<Outcome> outcomes(static_cast<std::size_t>(clients));
        std::latch go(clients + 1);
        std::latch done(clients);
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) {
            threads.emplace_back(runClient, c, tracker->server().port(), tracker->caFile().string(), linger,
                                 std::ref(go), std::ref(done),
                                 std::ref(outcomes[static_cast<std::size_t>(c)]));
        }
        const auto start = Clock::now();
        go.arrive_and_wait();
        for (std::thread& t : threads) {
            t.join();
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        collect(outcomes, times, failed);
    }
    reportAnswers(state, times, seconds, failed);
}
BENCHMARK(BM_ConcurrentClients)
    ->ArgNames({"clients", "workers", "linger"})
    ->Args({200, 8, 0})
    ->Args({200, 256, 0})
    ->Args({200, 8, 1})
    ->Args({200, 256, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// 1,000 concurrent keep-alive TLS clients, each sending kKeyedReports progress reports with
// an Idempotency-Key back to back, against: a bare TLS server answering a constant without
// storing anything (the ceiling), the tracker on SQLite, on PostgreSQL, and three tracker
// instances on one PostgreSQL database behind HAProxy (TCP mode, TLS passed through). Every
// answer is durable: SQLite synchronous FULL, PostgreSQL with fsync and synchronous commit.
// The handshakes happen before the clock starts. The three trackers run in this process
// (each with its own store and connections): the CLI caps a tracker at 256 connections.
// The last two targets are the same three trackers with two games placed by a table, half
// the clients each: both games on one cluster, then each on a cluster of its own.
constexpr int kThousand = 1000;
// Together with the thousand clients this makes 20,000 reports per run.
constexpr int kKeyedReports = 20;
// Above the client count on purpose: a connection occupies a worker even while idle, and all the
// clients hold theirs open until the start signal. A pool below 1000 would keep some handshakes
// waiting.
constexpr std::size_t kWorkersPerServer = 1100;

enum class Target {
    Bare,
    Sqlite,
    Postgres,
    PostgresThreeBehindHaproxy,
    TwoClustersThreeBehindHaproxy,
    PlacedOnOneClusterThreeBehindHaproxy
};

struct Ports {
    std::vector<int> backends;
    int front = 0;  // where the clients go
};

using testsupport::ChildProcess;

// The ceiling: TLS and HTTP as the tracker does them, a constant answer, nothing stored.
class BareServer final : public httplib::SSLServer {
public:
    using SSLServer::SSLServer;
    // Calling listen again on a listening socket changes its backlog. The socket exists once the
    // server is bound, so this has to follow bind_to_any_port.
    void widenListenBacklog() { ::listen(svr_sock_, SOMAXCONN); }  // as the tracker does
};

void runKeyedClient(int index, int port, const std::string& caFile, const std::string& common,
                    std::latch& ready, std::latch& go, Outcome& out) {
    httplib::SSLClient http("127.0.0.1", port);
    keepAliveVerified(http, caFile);
    testsupport::sendKeyedReports(http, common, "load-" + std::to_string(index),
                                  testsupport::hex8(static_cast<unsigned>(index)), kKeyedReports, ready, go,
                                  out);
}

void BM_ThousandKeyedClients(benchmark::State& state) {
    const auto target = static_cast<Target>(state.range(0));
    ::signal(SIGPIPE, SIG_IGN);
    std::vector<Clock::duration> times;
    int failed = 0;
    double seconds = 0;
    std::int64_t stored = 0;
    std::uint64_t grouped = 0;
    std::uint64_t groups = 0;
    for (auto _ : state) {
        testsupport::TempDir dir;
        std::string error;
        if (!tracker::makeDevCertificates(dir.path() / "certs", &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const std::string caFile = tracker::CertificatePaths::in(dir.path() / "certs").caCertificate.string();
        const bool twoClusters = target == Target::TwoClustersThreeBehindHaproxy;
        const bool placed = twoClusters || target == Target::PlacedOnOneClusterThreeBehindHaproxy;
        std::unique_ptr<testsupport::PostgresCluster> cluster;
        std::unique_ptr<testsupport::PostgresCluster> secondCluster;
        std::string url;
        if (target == Target::Postgres || target == Target::PostgresThreeBehindHaproxy || placed) {
            cluster = testsupport::PostgresCluster::start(&error);
            if (!cluster || !cluster->createDatabase("bench", &error)) {
                state.SkipWithError(("no PostgreSQL: " + error).c_str());
                return;
            }
            url = cluster->url("bench");
        }
        // Game 1 on the first cluster, game 2 on the second (or the first too); the placement
        // beside game 1.
        std::vector<tracker::ClusterAddress> clusters;
        std::string placementUrl;
        if (placed) {
            clusters = {{"a", url}};
            if (twoClusters) {
                secondCluster = testsupport::PostgresCluster::start(&error);
                if (!secondCluster || !secondCluster->createDatabase("bench", &error)) {
                    state.SkipWithError(("no second PostgreSQL: " + error).c_str());
                    return;
                }
                clusters.push_back({"b", secondCluster->url("bench")});
            }
            if (!cluster->createDatabase("placement", &error)) {
                state.SkipWithError(error.c_str());
                return;
            }
            placementUrl = cluster->url("placement");
            for (int game : {1, 2}) {
                const tracker::ClusterAddress& home =
                    clusters[static_cast<std::size_t>(game - 1) % clusters.size()];
                if (!tracker::placement::placeNewGame(placementUrl, home.name, home.url, game, &error)) {
                    state.SkipWithError(error.c_str());
                    return;
                }
            }
        }
        std::vector<std::unique_ptr<tracker::PlacedStore>> placedStores;
        std::vector<std::unique_ptr<tracker::Server>> placedServers;
        tracker::ServerOptions options;
        options.log = [](std::string_view) {};
        options.maxConnections = kWorkersPerServer;
        options.rates.gamePerSecond = options.rates.gameBurst = 1e9;  // the load, not a flood
        // Every client (and HAProxy) connects from 127.0.0.1: one address may use every worker.
        options.maxConnectionsPerAddress = kWorkersPerServer;
        options.certDir = dir.path() / "certs";
        std::vector<std::unique_ptr<tracker::LocalTracker>> trackers;
        std::unique_ptr<BareServer> bare;
        std::thread bareThread;
        std::unique_ptr<ChildProcess> haproxy;
        int port = 0;
        if (target == Target::Bare) {
            const auto certs = tracker::CertificatePaths::in(dir.path() / "certs");
            bare = std::make_unique<BareServer>(certs.serverCertificate.c_str(), certs.serverKey.c_str());
            // The tracker's transport settings, so that only the storing differs.
            bare->set_tcp_nodelay(true);
            bare->set_keep_alive_timeout(tracker::ServerOptions{}.keepAliveSeconds);
            bare->set_keep_alive_max_count(tracker::ServerOptions{}.keepAliveMaxRequests);
            bare->new_task_queue = [] { return new tracker::WorkerPool(kWorkersPerServer); };
            bare->Post(".*", [](const httplib::Request&, httplib::Response& res) {
                res.set_content("{\"ServerReturnCode\":0,\"playerId\":1}", "application/json");
            });
            port = bare->bind_to_any_port("127.0.0.1");
            bare->widenListenBacklog();
            bareThread = std::thread([&] { bare->listen_after_bind(); });
            while (!bare->is_running()) {
                std::this_thread::sleep_for(1ms);
            }
        } else if (placed) {
            for (int i = 0; i < 3; ++i) {
                auto store = tracker::PlacedStore::open(placementUrl, clusters, {}, &error);
                if (!store) {
                    state.SkipWithError(("placed store did not open: " + error).c_str());
                    return;
                }
                tracker::TrackerConfig config;
                config.games.push_back(tracker::defaultGame(1, tracker::SecretKey(kSecret)));
                config.games.push_back(tracker::defaultGame(2, tracker::SecretKey(kSecret)));
                auto server = std::make_unique<tracker::Server>(std::move(config), *store, options);
                if (!server->start(&error)) {
                    state.SkipWithError(("tracker did not start: " + error).c_str());
                    return;
                }
                placedStores.push_back(std::move(store));
                placedServers.push_back(std::move(server));
            }
        } else {
            const int count = target == Target::PostgresThreeBehindHaproxy ? 3 : 1;
            for (int i = 0; i < count; ++i) {
                tracker::TrackerConfig config;
                config.games.push_back(tracker::defaultGame(1, tracker::SecretKey(kSecret)));
                auto t = tracker::LocalTracker::start(dir.path() / ("t" + std::to_string(i)),
                                                      std::move(config), options, &error, url);
                if (!t) {
                    state.SkipWithError(("tracker did not start: " + error).c_str());
                    return;
                }
                trackers.push_back(std::move(t));
            }
            port = trackers.front()->server().port();
        }
        std::vector<int> backends;
        for (const auto& t : trackers) {
            backends.push_back(t->server().port());
        }
        for (const auto& server : placedServers) {
            backends.push_back(server->port());
        }
        if (backends.size() > 1) {
            port = testsupport::freeLoopbackPort();
            std::ofstream cfg(dir.path() / "haproxy.cfg");
            cfg << "global\n  maxconn 8192\ndefaults\n  mode tcp\n  maxconn 8192\n  timeout connect 5s\n"
                   "  timeout client 60s\n  timeout server 60s\nfrontend f\n  bind 127.0.0.1:"
                << port << "\n  default_backend b\nbackend b\n  balance roundrobin\n";
            for (std::size_t i = 0; i < backends.size(); ++i) {
                cfg << "  server t" << i << " 127.0.0.1:" << backends[i] << "\n";
            }
            cfg.close();
            haproxy = std::make_unique<ChildProcess>(std::vector<std::string>{
                "/usr/sbin/haproxy", "-db", "-f", (dir.path() / "haproxy.cfg").string()});
            for (int i = 0; i < 250 && !testsupport::acceptsConnections(port); ++i) {
                std::this_thread::sleep_for(20ms);
            }
        }
        std::vector<Outcome> outcomes(kThousand);
        std::latch ready(kThousand);
        std::latch go(1);
        std::vector<std::thread> threads;
        // With two clusters every other client plays game 2.
        const std::string game2 = std::string("clientApiVersion=1&secretKey=") + kSecret + "&gameId=2";
        for (int c = 0; c < kThousand; ++c) {
            threads.emplace_back(runKeyedClient, c, port, caFile, placed && c % 2 == 1 ? game2 : kCommon,
                                 std::ref(ready), std::ref(go),
                                 std::ref(outcomes[static_cast<std::size_t>(c)]));
        }
        ready.wait();
        const auto start = Clock::now();
        go.count_down();
        for (std::thread& t : threads) {
            t.join();
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        collect(outcomes, times, failed);
        if (!trackers.empty()) {
            stored += trackers.front()->store().requestCount("/updatePlayerProgress");
        }
        if (!placedStores.empty()) {
            stored += placedStores.front()->requestCount("/updatePlayerProgress");  // both clusters
        }
        for (const auto& t : trackers) {
            if (const auto* g = dynamic_cast<const tracker::GroupCommitStore*>(&t->store())) {
                grouped += g->groupedRequests();
                groups += g->groups();
            }
        }
        haproxy.reset();
        trackers.clear();
        for (const auto& server : placedServers) {
            server->stop();
        }
        placedServers.clear();
        placedStores.clear();
        if (bare) {
            bare->stop();
            bareThread.join();
        }
    }
    reportAnswers(state, times, seconds, failed);
    state.counters["stored"] = static_cast<double>(stored);
    // Reports per committed group (handshakes are not grouped).
    state.counters["mean_group"] =
        groups > 0 ? static_cast<double>(grouped) / static_cast<double>(groups) : 0;
}
BENCHMARK(BM_ThousandKeyedClients)
    ->ArgNames({"target"})
    ->Arg(static_cast<int>(Target::Bare))
    ->Arg(static_cast<int>(Target::Sqlite))
    ->Arg(static_cast<int>(Target::Postgres))
    ->Arg(static_cast<int>(Target::PostgresThreeBehindHaproxy))
    ->Arg(static_cast<int>(Target::TwoClustersThreeBehindHaproxy))
    ->Arg(static_cast<int>(Target::PlacedOnOneClusterThreeBehindHaproxy))
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
