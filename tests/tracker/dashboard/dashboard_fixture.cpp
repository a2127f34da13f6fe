/*
 * Builds a whole tracker for a test: a store on SQLite or PostgreSQL, the dashboard over it, and
 * an HTTPS server that serves both. The helpers then go through real requests, so a test's data
 * takes the same path as a client's. Dashboard and server share one clock that the test moves.
 * Setup errors and refused requests are thrown as exceptions, which ends the test at once.
 */
#include "tests/tracker/dashboard/dashboard_fixture.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace tracker::test {

testsupport::PostgresCluster* DashboardFixture::cluster() {
    // Both statics are set up on the first call only. A failed start leaves a null pointer that
    // later calls return without trying again.
    static std::string error;
    static std::unique_ptr<testsupport::PostgresCluster> shared = testsupport::PostgresCluster::start(&error);
    return shared.get();
}

DashboardFixture::DashboardFixture(Backend backend) {
    std::string error;
    if (backend == Backend::Postgres) {
        // Leaving here keeps _server null, which is what available() reports and why the
        // destructor tests it.
        if (cluster() == nullptr) return;  // SetUp skips, or fails in CI
        static int next = 0;
        // The process id separates test programs running at once, the counter separates fixtures
        // within one, as in dashboard_4711_0 and dashboard_4711_1.
        const std::string database = "dashboard_" + std::to_string(::getpid()) + "_" + std::to_string(next++);
        if (!cluster()->createDatabase(database, &error)) throw std::runtime_error(error);
        _location = StoreLocation::postgres(cluster()->url(database));
    } else {
        _location = StoreLocation(_dir.path() / "data");
    }
    // Opened before the dashboard's store, because opening for writing is what brings the schema
    // up to date.
    _store = Store::open(_location, Store::Mode::ReadWrite, &error);
    if (!_store) throw std::runtime_error(error);
    _dashboardStore = dashboard::openDashboardStore(_location, &error);
    if (!_dashboardStore) throw std::runtime_error(error);
    // Captures this, so the fixture must stay where it was built. The value is atomic because
    // server threads may read it while the test advances it.
    const auto clock = [this] { return _now.load(); };
    _dashboard = std::make_unique<dashboard::Dashboard>(*dashboard::AdminToken::fromText(kAdminToken),
                                                        testConfig(), *_dashboardStore, clock);
    auto sessions = dashboard::SessionRows::open(_location, &error);
    if (!sessions) throw std::runtime_error(error);
    _dashboard->keepSessionsIn(std::move(sessions));
    ServerOptions options;
    options.certDir = _dir.path() / "certs";
    options.log = [](std::string_view) {};
    options.clock = clock;
    // A plain pointer: the dashboard must outlive the server, which holds because _server is the
    // last member declared and so the first destroyed.
    options.dashboard = _dashboard.get();
    _server = std::make_unique<Server>(testConfig(), *_store, options);
    if (!_server->start(&error)) throw std::runtime_error(error);
}

DashboardFixture::~DashboardFixture() {
    if (_server) _server->stop();
}

std::unique_ptr<httplib::SSLClient> DashboardFixture::client() const {
    // Each call makes a new client, so no cookie or connection carries over between requests. The
    // server's own CA file lets certificate checks stay on.
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", _server->port());
    c->set_ca_cert_path(_server->caFile().string());
    c->enable_server_certificate_verification(true);
    return c;
}

DashboardFixture::BrowserSession DashboardFixture::login() {
    const auto res = client()->Post("/dashboard/login", "token=" + std::string(kAdminToken),
                                    "application/x-www-form-urlencoded");
    // The client does not follow redirects by default, so a successful login shows as the 303
    // itself.
    if (!res || res->status != 303) throw std::runtime_error("login failed");
    const std::string setCookie = res->get_header_value("Set-Cookie");
    // Keeps "name=value" and drops the attributes after the first semicolon, which a browser does
    // not send back either.
    BrowserSession session{setCookie.substr(0, setCookie.find(';')), ""};
    const auto page = client()->Get("/dashboard/settings", {{"Cookie", session.cookie}});
    const std::string marker = "name=\"csrf\" value=\"";
    const auto at = page->body.find(marker);
    if (at == std::string::npos) throw std::runtime_error("no CSRF token on the settings page");
    // Takes the 32 characters that follow the marker in the form's hidden field.
    session.csrf = page->body.substr(at + marker.size(), 32);
    return session;
}

nlohmann::json DashboardFixture::handshakeAnswer(const std::string& deviceId) {
    const auto res = client()->Post("/tracker/initialize", encodeForm(initializeFields(deviceId)),
                                    "application/x-www-form-urlencoded");
    if (!res) throw std::runtime_error("no handshake answer");
    return nlohmann::json::parse(res->body);
}

std::int64_t DashboardFixture::handshake(const std::string& deviceId, const std::string& deviceModel) {
    Fields fields = initializeFields(deviceId);
    setField(fields, "deviceModel", deviceModel);
    const auto res =
        client()->Post("/tracker/initialize", encodeForm(fields), "application/x-www-form-urlencoded");
    if (!res) throw std::runtime_error("no handshake answer");
    // at() throws when the answer has no playerId, so a refused handshake cannot pass as a player.
    return nlohmann::json::parse(res->body).at("playerId").get<std::int64_t>();
}

void DashboardFixture::sendProgress(std::int64_t playerId, const std::string& progressJson) {
    send("/updatePlayerProgress", playerId, {{"progress", progressJson}});
}

void DashboardFixture::send(const std::string& endpoint, std::int64_t playerId, const Fields& changes) {
    Fields fields = endpointFields(endpoint, playerId);
    // Starts from a valid form for the endpoint, so a caller names only the fields it wants
    // different.
    for (const auto& [name, value] : changes) setField(fields, name, value);
    const auto res =
        client()->Post("/tracker" + endpoint, encodeForm(fields), "application/x-www-form-urlencoded");
    // Success is read from the body's return code and not from the HTTP status.
    if (!res || res->body.find("\"ServerReturnCode\":0") == std::string::npos) {
        throw std::runtime_error("progress refused: " + (res ? res->body : std::string("no answer")));
    }
}

}  // namespace tracker::test
