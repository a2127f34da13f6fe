/*
 * Checks which web origins a tracker server takes and what it tells browsers about them. The first
 * test passes strings straight to originProblem. The fixture tests start a TLS server with two
 * listed origins, send it preflights and reports through one helper, and look at the status and
 * the access-control headers that come back. The last test gives the server an unusable origin and
 * expects the start to fail with that origin in the error.
 */
#include "tracker/protocol/cors.hpp"

#include "tracker/service/server.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/tracker/test_support.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>

namespace tracker {
namespace {

using namespace std::chrono_literals;

// An origin has to be in the one form a browser puts in its Origin header: lower-case scheme and
// host, no path, and the port left out when it is the scheme's default. Any other spelling could
// not match a header when the two are compared as text.
TEST(OriginTest, OnlyOriginsAsBrowsersSendThemAreTaken) {
    const char* good[] = {
        "https://game.example.com", "http://127.0.0.1:8000", "https://localhost:8443",
        "https://[::1]:8443",       "https://[::1]",         "https://a-b.example",
        "http://192.168.1.20:8443",
    };
    for (const char* origin : good) {
        EXPECT_EQ(originProblem(origin), std::nullopt) << origin;
    }
    // Several entries sit one step outside the rule: 65536 is one above the highest port, 08443
    // has a leading zero, and :443 and :80 are the defaults of https and http, which browsers
    // drop. The bare trailing slash counts as a path.
    const char* bad[] = {
        "*",
        "null",
        "",
        "https://Game.example.com",
        "HTTPS://game.example.com",
        "game.example.com",
        "ftp://game.example.com",
        "https://",
        "https://game.example.com/",
        "https://game.example.com/play",
        "https://game.example.com?x=1",
        "https://game.example.com#top",
        "https://user@game.example.com",
        "https://game.example.com:443",
        "http://game.example.com:80",
        "https://game.example.com:",
        "https://game.example.com:0",
        "https://game.example.com:08443",
        "https://game.example.com:65536",
        "https://game.example.com:84a3",
        "https://*.example.com",
        "https://-game.example.com",
        "https://game..example.com",
        "https://game.example.com.",
        "https://game example.com",
        "https://[::1",
    };
    for (const char* origin : bad) {
        // The optional holds the reason for a refusal, and nullopt means the origin is usable. The
        // ASSERT has to come first, because the next check dereferences it.
        const auto problem = originProblem(origin);
        ASSERT_TRUE(problem.has_value()) << origin;
        EXPECT_FALSE(problem->empty()) << origin;
    }
}

constexpr const char* kAllowed = "https://game.example.com";
constexpr const char* kAlsoAllowed = "http://127.0.0.1:8000";

class CorsTest : public ::testing::Test {
protected:
    // The setup is here and not in a constructor because the ASSERT macros return from the
    // function on failure, which a constructor does not allow.
    void SetUp() override {
        std::string error;
        _store = Store::open(_dir.path() / "data", Store::Mode::ReadWrite, &error);
        ASSERT_NE(_store, nullptr) << error;
        ServerOptions options;
        options.certDir = _dir.path() / "certs";
        options.log = _log.writer();
        options.allowedOrigins = {kAllowed, kAlsoAllowed};
        _server = std::make_unique<Server>(test::testConfig(), *_store, options);
        ASSERT_TRUE(_server->start(&error)) << error;
    }

    // Sends one request over a new connection. A null origin leaves the Origin header out
    // altogether, which is not the same as sending the text "null". For OPTIONS the body is
    // ignored and the two request headers of a preflight are sent in its place.
    httplib::Result send(const char* method, const std::string& path, const char* origin,
                         const std::string& body = {}) const {
        httplib::SSLClient c("127.0.0.1", _server->port());
        // Verification stays on and uses the CA file the running server reports, so a certificate
        // that does not chain to it makes the request fail before any status is seen.
        c.set_ca_cert_path(_server->caFile().string());
        c.enable_server_certificate_verification(true);
        c.set_read_timeout(10s);
        httplib::Request req;
        req.method = method;
        req.path = path;
        if (origin != nullptr) {
            req.set_header("Origin", origin);
        }
        if (std::string_view(method) == "OPTIONS") {
            req.set_header("Access-Control-Request-Method", "POST");
            req.set_header("Access-Control-Request-Headers", "content-type,idempotency-key");
        } else {
            req.body = body;
            req.set_header("Content-Type", "application/x-www-form-urlencoded");
        }
        return c.send(req);
    }

    // Matches by prefix, so an unexpected access-control header counts as well. Names are lowered
    // first because HTTP header names have no fixed case.
    static bool hasCorsHeader(const httplib::Response& res) {
        for (const auto& [name, value] : res.headers) {
            std::string lower = name;
            for (char& ch : lower) {
                // std::tolower is undefined for negative values, which a plain char may hold,
                // hence the cast to unsigned char.
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            }
            if (lower.rfind("access-control-", 0) == 0) {
                return true;
            }
        }
        return false;
    }

    // Members are destroyed in reverse order: the server goes before the store it was given, and
    // the directory goes last, after everything that keeps files in it.
    testsupport::TempDir _dir;
    test::LogSink _log;
    std::unique_ptr<Store> _store;
    std::unique_ptr<Server> _server;
};

TEST_F(CorsTest, APreflightIsAnsweredForTheListedOriginsOnly) {
    struct Case {
        const char* path;
        const char* origin;  // nullptr: no Origin header
        int status;
    };
    // The refused origins differ from a listed one by a suffix, a port, the scheme or letter case,
    // so a prefix match or a loose comparison would let one through. "/trackerx/initialize" does
    // the same for the path: it shares the letters of "/tracker" but is answered 404, even for a
    // listed origin.
    const Case cases[] = {
        {"/tracker/initialize", kAllowed, 204},
        {"/tracker/updatePlayerProgress", kAlsoAllowed, 204},
        {"/tracker/initialize", "https://elsewhere.example.com", 403},
        {"/tracker/initialize", "https://game.example.com.evil.example", 403},
        {"/tracker/initialize", "https://game.example.com:443", 403},
        {"/tracker/initialize", "http://game.example.com", 403},
        {"/tracker/initialize", "https://GAME.example.com", 403},
        {"/tracker/initialize", "null", 403},
        {"/tracker/initialize", "*", 403},
        {"/tracker/initialize", nullptr, 403},
        {"/dashboard/api/overview", kAllowed, 404},  // nothing but the tracker is let in
        {"/trackerx/initialize", kAllowed, 404},
        {"/play/", kAllowed, 404},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.path) + " from " + (c.origin ? c.origin : "no origin");
        const auto res = send("OPTIONS", c.path, c.origin);
        ASSERT_TRUE(res) << label;
        EXPECT_EQ(res->status, c.status) << label;
        // A refusal must carry no access-control header at all, whether it is a 403 for the origin
        // or a 404 for the path.
        if (c.status != 204) {
            EXPECT_FALSE(hasCorsHeader(*res)) << label;
            continue;
        }
        // The caller's own origin comes back, not "*" and not the whole list. As the answer then
        // depends on the request, Vary keeps a cache from handing it to another origin.
        EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), c.origin) << label;
        EXPECT_EQ(res->get_header_value("Vary"), "Origin") << label;
        EXPECT_EQ(res->get_header_value("Access-Control-Allow-Methods"), "POST") << label;
        EXPECT_EQ(res->get_header_value("Access-Control-Allow-Headers"), "Content-Type, Idempotency-Key")
            << label;
        EXPECT_EQ(res->get_header_value("Access-Control-Max-Age"), "600") << label;
    }
    EXPECT_TRUE(_log.waitFor("OPTIONS /tracker/initialize from https://elsewhere.example.com -> 403"));
}

// The origin decides who may read an answer, not whether the report is taken: an unlisted origin
// and a missing one still get 200, just without the headers.
TEST_F(CorsTest, AListedOriginMayReadTheAnswerOfAReport) {
    const std::string form = test::encodeForm(test::initializeFields("device-cors"));
    const auto allowed = send("POST", "/tracker/initialize", kAllowed, form);
    ASSERT_TRUE(allowed);
    EXPECT_EQ(allowed->status, 200);
    EXPECT_EQ(allowed->get_header_value("Access-Control-Allow-Origin"), kAllowed);
    EXPECT_EQ(allowed->get_header_value("Vary"), "Origin");

    // A refused request's answer is readable too: the page sees why.
    const auto refused = send("POST", "/tracker/initialize", kAlsoAllowed, "gameId=1");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->get_header_value("Access-Control-Allow-Origin"), kAlsoAllowed);

    // The cast is needed because the loop deduces one element type from the braces, and a bare
    // nullptr would not agree with const char*.
    for (const char* other : {"https://elsewhere.example.com", static_cast<const char*>(nullptr)}) {
        const auto res = send("POST", "/tracker/initialize", other, form);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_FALSE(hasCorsHeader(*res)) << (other ? other : "no origin");
    }
}

TEST(CorsStartTest, ABadOriginStopsTheStart) {
    testsupport::TempDir dir;
    std::string error;
    auto store = Store::open(dir.path() / "data", Store::Mode::ReadWrite, &error);
    ASSERT_NE(store, nullptr) << error;
    // Each bad origin stands behind a good one, so a single unusable entry in the list is enough
    // to stop the start.
    for (const char* origin : {"*", "https://game.example.com/"}) {
        ServerOptions options;
        options.certDir = dir.path() / "certs";
        options.log = [](std::string_view) {};
        options.allowedOrigins = {kAllowed, origin};
        Server server(test::testConfig(), *store, options);
        EXPECT_FALSE(server.start(&error)) << origin;
        EXPECT_NE(error.find(origin), std::string::npos) << error;
        EXPECT_FALSE(server.running());
    }
}

}  // namespace
}  // namespace tracker
