#pragma once
// A tracker with its dashboard on 127.0.0.1, a clock the test moves, and HTTPS clients
// that speak as a script (bearer), as a browser (cookie) or as a stranger.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <memory>
#include <string>

#include "tests/support/postgres_cluster.hpp"
#include "tests/tracker/test_support.hpp"
#include "tracker/dashboard/dashboard.hpp"
#include "tracker/service/server.hpp"
#include "tracker/store/store.hpp"
#include "tests/support/temp_dir.hpp"

namespace tracker::test {

inline constexpr const char* kAdminToken = "admin-token-for-tests";

enum class Backend { Sqlite, Postgres };

class DashboardFixture {
public:
    explicit DashboardFixture(Backend backend = Backend::Sqlite, TrackerConfig config = testConfig());
    // One PostgreSQL for the whole program, a database per fixture; null when it cannot start.
    static testsupport::PostgresCluster* cluster();
    // False when the backend could not be had (no PostgreSQL here).
    bool available() const { return _server != nullptr; }
    ~DashboardFixture();

    std::unique_ptr<httplib::SSLClient> client() const;
    httplib::Headers bearer() const { return {{"Authorization", std::string("Bearer ") + kAdminToken}}; }
    // Logs in as a browser does; the session cookie and its CSRF token.
    struct BrowserSession {
        std::string cookie;  // "name=value"
        std::string csrf;
    };
    BrowserSession login();

    // Handshake and progress as a client sends them; the player's id.
    std::int64_t handshake(const std::string& deviceId, const std::string& deviceModel = "Pixel 7",
                           std::int32_t gameId = kGameId);
    // With the given handshake fields over a valid form's.
    std::int64_t handshakeAs(const std::string& deviceId, const Fields& changes);
    void sendProgress(std::int64_t playerId, const std::string& progressJson);
    // Any other report, with the given fields over a valid form's.
    void send(const std::string& endpoint, std::int64_t playerId, const Fields& fields);
    nlohmann::json handshakeAnswer(const std::string& deviceId);

    void advanceClock(std::int64_t ms) { _now += ms; }
    const StoreLocation& location() const { return _location; }
    Store& store() { return *_store; }
    dashboard::DashboardStore& dashboardStore() { return *_dashboardStore; }
    dashboard::Dashboard& dashboard() { return *_dashboard; }

private:
    testsupport::TempDir _dir;
    std::atomic<std::int64_t> _now{1'766'620'800'000};  // 2025-12-25 00:00 UTC
    StoreLocation _location;
    std::unique_ptr<Store> _store;
    std::unique_ptr<dashboard::DashboardStore> _dashboardStore;
    std::unique_ptr<dashboard::Dashboard> _dashboard;
    std::unique_ptr<Server> _server;
};

// A test run on each store; on PostgreSQL, skipped where none can be had (a failure in CI).
class EachStore : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (postgres() && DashboardFixture::cluster() == nullptr) {
            if (testsupport::PostgresCluster::required()) FAIL() << "PostgreSQL is required in CI";
            GTEST_SKIP() << "no PostgreSQL here (CI=true makes this a failure)";
        }
    }
    bool postgres() const { return GetParam() == Backend::Postgres; }
};

}  // namespace tracker::test
