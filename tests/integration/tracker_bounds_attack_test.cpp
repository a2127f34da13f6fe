// What a key holder (or a stranger at the dashboard's door) can make the tracker hold: each
// flood of the field, step-name, rate and login bounds against one tracker on 127.0.0.1,
// bounded in count. Afterwards the pages are small, the database grew little, the guesses
// checked are few and a rotated token is refused. Figures go to the test's output.

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/temp_dir.hpp"
#include "tracker/config/config.hpp"
#include "tracker/dashboard/admin_token_watch.hpp"
#include "tracker/dashboard/dashboard.hpp"
#include "tracker/dashboard/login_guard.hpp"
#include "tracker/dashboard/session_rows.hpp"
#include "tracker/protocol/step_names.hpp"
#include "tracker/service/server.hpp"
#include "tracker/store/store.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kGame = 7;
constexpr const char* kSecret = "bounds-attack-secret";
const std::string kToken = "attack-admin-token-0123456789abcdef";
const std::string kNextToken = "rotated-admin-token-0123456789abcdef";

#if defined(__SANITIZE_ADDRESS__)
constexpr long kMemoryScale = 4;  // ASan's shadow memory and quarantine
#else
constexpr long kMemoryScale = 1;
#endif

long residentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

std::string encode(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        body += httplib::detail::encode_query_param(name) + "=" + httplib::detail::encode_query_param(value);
    }
    return body;
}

class TrackerBoundsAttack : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        _location = tracker::StoreLocation(_dir.path() / "data");
        _store = tracker::Store::open(_location, tracker::Store::Mode::ReadWrite, &error);
        ASSERT_NE(_store, nullptr) << error;
        _dashboardStore = tracker::dashboard::openDashboardStore(_location, &error);
        ASSERT_NE(_dashboardStore, nullptr) << error;
        tracker::TrackerConfig config;
        config.games.push_back(tracker::defaultGame(kGame, tracker::SecretKey(kSecret)));
        _tokenFile = _dir.path() / "admin-token";
        writeToken(kToken);
        auto tokens = tracker::dashboard::readAdminTokens(_tokenFile.string(), &error);
        ASSERT_TRUE(tokens) << error;
        _dashboard = std::make_unique<tracker::dashboard::Dashboard>(*tokens, config, *_dashboardStore);
        _dashboard->keepSessionsIn(tracker::dashboard::SessionRows::open(_location, &error));
        tracker::ServerOptions options;
        options.certDir = _dir.path() / "certs";
        options.log = [this](std::string_view line) {
            std::lock_guard lock(_logMutex);
            _logBytes += line.size() + 1;
        };
        options.dashboard = _dashboard.get();
        _server = std::make_unique<tracker::Server>(config, *_store, options);
        ASSERT_TRUE(_server->start(&error)) << error;
        _watch = std::make_unique<tracker::dashboard::AdminTokenWatch>(
            _tokenFile.string(),
            [this](tracker::dashboard::AdminTokens t) { _dashboard->replaceTokens(std::move(t)); },
            [](std::string_view) {});
    }
    void TearDown() override {
        _watch.reset();
        if (_server) _server->stop();
    }

    void writeToken(const std::string& token) {
        const auto next = _dir.path() / "admin-token.next";
        std::ofstream(next) << "ops " << token << '\n';
        ::chmod(next.c_str(), 0600);
        std::filesystem::rename(next, _tokenFile);
    }
    std::unique_ptr<httplib::SSLClient> client() const {
        auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", _server->port());
        c->set_ca_cert_path(_server->caFile().string());
        c->enable_server_certificate_verification(true);
        c->set_read_timeout(30s);
        return c;
    }
    using Fields = std::vector<std::pair<std::string, std::string>>;
    Fields common() const {
        return {{"clientApiVersion", "1"}, {"secretKey", kSecret}, {"gameId", std::to_string(kGame)}};
    }
    Fields handshakeFields(const std::string& device, const std::string& model) const {
        Fields f = common();
        Fields own = {{"platform", "2"},
                      {"environment", "3"},
                      {"deviceId", device},
                      {"userAge", "1"},
                      {"lang", "English"},
                      {"deviceModel", model},
                      {"deviceOs", "Linux"},
                      {"clientVersion", "1.12"},
                      {"refSource", "NotIntegrated"},
                      {"adjustId", "NotIntegrated"}};
        f.insert(f.end(), own.begin(), own.end());
        return f;
    }
    // The answer's code, or -100 without one.
    int post(httplib::SSLClient& c, const std::string& endpoint, const Fields& fields,
             const httplib::Headers& headers = {}) {
        const auto res = c.Post(("/tracker" + endpoint).c_str(), headers, encode(fields),
                                "application/x-www-form-urlencoded");
        if (!res) return -100;
        const auto json = nlohmann::json::parse(res->body, nullptr, false);
        return json.is_object() && json.contains("ServerReturnCode") ? json["ServerReturnCode"].get<int>()
                                                                     : -100;
    }
    std::int64_t handshake(httplib::SSLClient& c, const std::string& device,
                           const std::string& model = "Pixel") {
        const auto res = c.Post("/tracker/initialize", encode(handshakeFields(device, model)),
                                "application/x-www-form-urlencoded");
        if (!res || res->status != 200) return 0;
        return nlohmann::json::parse(res->body).value("playerId", std::int64_t{0});
    }
    std::uintmax_t databaseBytes() const {
        std::uintmax_t total = 0;
        for (const auto& entry : std::filesystem::directory_iterator(_location.dataDir)) {
            if (entry.is_regular_file()) total += entry.file_size();
        }
        return total;
    }
    std::size_t pageBytes(const std::string& path) {
        const auto res = client()->Get(path, {{"Authorization", "Bearer " + kToken}});
        EXPECT_TRUE(res && res->status == 200) << path;
        return res ? res->body.size() : 0;
    }

    testsupport::TempDir _dir;
    tracker::StoreLocation _location;
    std::unique_ptr<tracker::Store> _store;
    std::unique_ptr<tracker::dashboard::DashboardStore> _dashboardStore;
    std::unique_ptr<tracker::dashboard::Dashboard> _dashboard;
    std::unique_ptr<tracker::Server> _server;
    std::unique_ptr<tracker::dashboard::AdminTokenWatch> _watch;
    std::filesystem::path _tokenFile;
    std::mutex _logMutex;
    std::size_t _logBytes = 0;
};

TEST_F(TrackerBoundsAttack, FloodsOfWhatAKeyHolderMayStoreStayBounded) {
    auto c = client();
    const long memoryBefore = residentKiB();
    const std::uintmax_t dbBefore = databaseBytes();

    // 1. Step names: 60 posts of 2,000 new names each (120,000 names).
    const std::int64_t stepper = handshake(*c, "stepper");
    ASSERT_GT(stepper, 0);
    int refusedSteps = 0;
    for (int post_ = 0; post_ < 60; ++post_) {
        nlohmann::json records = nlohmann::json::array();
        for (int i = 0; i < 2000; ++i) {
            records.push_back({{"stepName", "S" + std::to_string(post_ * 2000 + i)},
                               {"stepCount", 1},
                               {"stepDuration", 1},
                               {"status", 1}});
        }
        Fields f = common();
        f.emplace_back("playerId", std::to_string(stepper));
        f.emplace_back("progress", records.dump());
        refusedSteps += post(*c, "/updatePlayerProgress", f) == 5;
    }
    EXPECT_GE(refusedSteps, 59);
    EXPECT_LE(_store->progressByStep().size(), tracker::StepNames::kMaxPerGame);

    // 2. Device texts: 100 players with 900 KB models.
    const std::string huge(900 * 1024, 'M');
    for (int i = 0; i < 100; ++i) ASSERT_GT(handshake(*c, "big-" + std::to_string(i), huge), 0);
    for (const tracker::PlayerRow& p : _store->players()) EXPECT_LE(p.fields.deviceModel.size(), 256u);

    // 3. Unknown fields: 200 reports carrying 512 KB of a field no endpoint has.
    const std::int64_t padder = handshake(*c, "padder");
    for (int i = 0; i < 200; ++i) {
        Fields f = common();
        f.emplace_back("playerId", std::to_string(padder));
        f.emplace_back("pushToken", "push-" + std::to_string(i));
        f.emplace_back("padding", std::string(512 * 1024, 'p'));
        const int code = post(*c, "/updatePlayerPushAttributes", f);
        EXPECT_TRUE(code == 0 || code == -1) << code;
    }

    // 4. One player's keyed reports as fast as one connection goes.
    const std::int64_t flooder = handshake(*c, "flooder");
    const int kFlood = 1000;
    int taken = 0, later = 0;
    const auto floodStart = Clock::now();
    for (int i = 0; i < kFlood; ++i) {
        Fields f = common();
        f.emplace_back("playerId", std::to_string(flooder));
        f.emplace_back("duration", "5");
        f.emplace_back("rewardedWatched", "0");
        f.emplace_back("interstitialWatched", "0");
        f.emplace_back("bannerWatched", "0");
        const int code = post(*c, "/updateSession", f, {{"Idempotency-Key", "flood-" + std::to_string(i)}});
        taken += code == 0;
        later += code == -1;
    }
    const double floodSeconds = std::chrono::duration<double>(Clock::now() - floodStart).count();
    const tracker::ReportRates rates;
    EXPECT_LE(taken, static_cast<int>(rates.playerBurst + rates.playerPerSecond * floodSeconds) + 1);
    EXPECT_EQ(taken + later, kFlood);
    EXPECT_EQ(_store->requestCount("/updateSession"), taken);

    const std::size_t overview = pageBytes("/dashboard?gameId=7");
    const std::size_t players = pageBytes("/dashboard/players?gameId=7");
    const std::uintmax_t dbGrowth = databaseBytes() - dbBefore;
    const long memoryGrowth = residentKiB() - memoryBefore;
    std::printf("bounds: %d of 60 step posts refused, %zu step names; overview %zu B, players page %zu B\n",
                refusedSteps, _store->progressByStep().size(), overview, players);
    std::printf(
        "bounds: %d of %d flood reports taken in %.1f s (%d told to try later); database +%ju KiB; "
        "memory +%ld KiB\n",
        taken, kFlood, floodSeconds, later, dbGrowth / 1024, memoryGrowth);
    EXPECT_LT(overview, 2u << 20);
    EXPECT_LT(players, 2u << 20);
    EXPECT_LT(dbGrowth, 32u << 20) << "the floods' 100 MB and more were stored";
    EXPECT_LT(memoryGrowth, 256L * 1024 * kMemoryScale);
}

TEST_F(TrackerBoundsAttack, GuessingTheTokenIsSlowAndARotatedTokenIsRefused) {
    auto c = client();
    const int kGuesses = 200;
    int checked = 0, locked = 0;
    const auto start = Clock::now();
    for (int i = 0; i < kGuesses; ++i) {
        const auto res = c->Post("/dashboard/login", "token=guess-" + std::to_string(i),
                                 "application/x-www-form-urlencoded");
        ASSERT_TRUE(res);
        checked += res->status == 401;
        locked += res->status == 429;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("bounds: %d guesses in %.2f s, %d checked (%.1f checked/s), %d refused unchecked\n", kGuesses,
                seconds, checked, checked / seconds, locked);
    EXPECT_EQ(checked, tracker::dashboard::LoginGuard::kFailuresBeforeLockout);
    EXPECT_EQ(locked, kGuesses - checked);

    // A session and a bearer of the old token, then the file gets a new one.
    const httplib::Headers oldBearer = {{"Authorization", "Bearer " + kToken}};
    ASSERT_EQ(c->Get("/dashboard/api/overview", oldBearer)->status, 200);
    writeToken(kNextToken);
    const auto rotated = Clock::now();
    int status = 200;
    while (status == 200 && Clock::now() - rotated < 10s) {
        status = c->Get("/dashboard/api/overview", oldBearer)->status;
        if (status == 200) std::this_thread::sleep_for(10ms);
    }
    const double refusedAfter = std::chrono::duration<double>(Clock::now() - rotated).count();
    std::printf("bounds: the rotated token was refused %.2f s after the file changed\n", refusedAfter);
    EXPECT_EQ(status, 401);
    EXPECT_EQ(c->Get("/dashboard/api/overview", {{"Authorization", "Bearer " + kNextToken}})->status, 200);
}

}  // namespace
