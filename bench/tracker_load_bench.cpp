// Where a tracker request's time goes: parsing the form, handling it (validation and the
// SQLite transaction), and the whole round trip over HTTPS on loopback with keep-alive.
#include "tracker/protocol/form.hpp"
#include "tracker/protocol/request_handler.hpp"
#include "tracker/service/server.hpp"
#include "tracker/store/store.hpp"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include "tests/support/temp_dir.hpp"

namespace {

constexpr const char* kSecret = "bench-secret";

// The body is already form-encoded, with + for a space, and kSecret goes in unescaped, so it may
// hold only characters that need no encoding.
std::string performanceBody() {
    return std::string("clientApiVersion=1&secretKey=") + kSecret +
           "&gameId=1&deviceModel=Desktop+PC&deviceOs=Linux+6.1&qualitySetting=8"
           "&initialFps=44&finalFps=58";
}

// Registers game 1 under kSecret, the same pair performanceBody sends; change one without the
// other and the requests no longer match a configured game.
tracker::TrackerConfig benchConfig() {
    tracker::TrackerConfig config;
    config.games.push_back(tracker::defaultGame(1, tracker::SecretKey(kSecret)));
    return config;
}

void BM_ParseForm(benchmark::State& state) {
    const std::string body = performanceBody();
    for (auto _ : state) {
        // Keeps the compiler from dropping a parse whose result nobody reads.
        benchmark::DoNotOptimize(tracker::parseForm(body));
    }
}
BENCHMARK(BM_ParseForm);

void BM_HandleInProcess(benchmark::State& state) {
    // Declared before the store, so it is destroyed after it.
    testsupport::TempDir dir;
    auto store = tracker::Store::open(dir.path());
    const tracker::RequestHandler handler(benchConfig(), *store);
    const std::string body = performanceBody();
    for (auto _ : state) {
        const auto answer = handler.handle("/performance", "application/x-www-form-urlencoded", body);
        // Stops at the first answer other than Ok, so the time of a refusal is never quoted as
        // that of a handled request.
        if (answer.code != tracker::ReturnCode::Ok) {
            state.SkipWithError("request refused");
            break;
        }
    }
}
BENCHMARK(BM_HandleInProcess)->Unit(benchmark::kMicrosecond);

// Server and client are set up once, outside the timed loop. The client connects on its first
// Post, so that iteration also pays for the TLS handshake and later ones reuse the connection.
void BM_HttpsRoundTrip(benchmark::State& state) {
    testsupport::TempDir dir;
    auto store = tracker::Store::open(dir.path() / "data");
    tracker::ServerOptions options;
    options.certDir = dir.path() / "certs";
    // Discards the log lines, so writing them out does not add to the round trip.
    options.log = [](std::string_view) {};
    tracker::Server server(benchConfig(), *store, options);
    if (!server.start()) {
        state.SkipWithError("tracker did not start");
        return;
    }
    httplib::SSLClient client("127.0.0.1", server.port());
    client.set_ca_cert_path(server.caFile().string());
    client.enable_server_certificate_verification(true);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);  // as libcurl does by default
    const std::string body = performanceBody();
    for (auto _ : state) {
        const auto res = client.Post("/tracker/performance", body, "application/x-www-form-urlencoded");
        // Without an HTTP response res is empty, so it is tested before its status is read.
        if (!res || res->status != 200) {
            state.SkipWithError("request failed");
            break;
        }
    }
}
BENCHMARK(BM_HttpsRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
