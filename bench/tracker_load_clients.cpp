// Many clients at once against the tracker over verified TLS on 127.0.0.1, with the worker
// pool cpp-httplib would have given it on a two-core machine (8 workers) next to the
// tracker's own (a worker per connection, up to 256). Each client: a handshake, 8 progress
// and 4 session reports on one kept-alive connection, 20 ms apart; with `linger` 1 it keeps
// the connection until every client is done, as a connection cache does, and the tracker
// closes it after its 2 s keep-alive. Counters: the answer time the clients saw (p50, p99,
// max, in ms), requests per second and failed requests (timeouts: 10 s).
#include "tracker/local_tracker.hpp"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kSecret = "bench-secret";
constexpr int kProgressReports = 8;
constexpr int kSessionReports = 4;
constexpr auto kThinkTime = 20ms;
constexpr auto kTimeout = 10s;

struct BenchDir {
    BenchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tracker-load-bench-XXXXXX").string();
        path = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string{};
    }
    ~BenchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

const std::string kCommon = std::string("clientApiVersion=1&secretKey=") + kSecret + "&gameId=1";

struct Outcome {
    std::vector<Clock::duration> times;
    int failed = 0;
};

void runClient(int index, int port, const std::string& caFile, bool linger, std::latch& go, std::latch& done,
               Outcome& out) {
    struct Linger {
        bool on;
        std::latch& done;
        ~Linger() { on ? done.arrive_and_wait() : done.count_down(); }
    };
    httplib::SSLClient http("127.0.0.1", port);
    http.set_ca_cert_path(caFile);
    http.enable_server_certificate_verification(true);
    http.set_keep_alive(true);
    http.set_tcp_nodelay(true);
    http.set_connection_timeout(kTimeout);
    http.set_read_timeout(kTimeout);
    http.set_write_timeout(kTimeout);
    const auto post = [&](const char* path, const std::string& body) -> std::string {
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
    const auto json = nlohmann::json::parse(answer, nullptr, false);
    if (!json.is_object() || !json.contains("playerId")) {
        return;
    }
    const std::string player = "&playerId=" + std::to_string(json["playerId"].get<long long>());
    for (int r = 0; r < kProgressReports; ++r) {
        post("/tracker/updatePlayerProgress",
             kCommon + player + "&progress=%5B%7B%22stepName%22%3A%22L00" + std::to_string(r) +
                 "%22%2C%22stepCount%22%3A1%2C%22stepDuration%22%3A9%2C%22status%22%3A1%7D%5D");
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
        BenchDir dir;
        tracker::TrackerConfig config;
        config.games.push_back(tracker::defaultGame(1, tracker::SecretKey(kSecret)));
        tracker::ServerOptions options;
        options.log = [](std::string_view) {};
        options.maxConnections = workers;
        auto tracker = tracker::LocalTracker::start(dir.path, std::move(config), options);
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
        for (const Outcome& o : outcomes) {
            times.insert(times.end(), o.times.begin(), o.times.end());
            failed += o.failed;
        }
    }
    std::sort(times.begin(), times.end());
    const auto ms = [&](double p) {
        if (times.empty()) {
            return 0.0;
        }
        const auto rank = static_cast<std::size_t>(p * static_cast<double>(times.size() - 1) + 0.5);
        return std::chrono::duration<double, std::milli>(times[rank]).count();
    };
    state.counters["p50_ms"] = ms(0.50);
    state.counters["p99_ms"] = ms(0.99);
    state.counters["max_ms"] = ms(1.0);
    state.counters["requests_per_s"] = static_cast<double>(times.size()) / seconds;
    state.counters["failed"] = failed;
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

}  // namespace

BENCHMARK_MAIN();
