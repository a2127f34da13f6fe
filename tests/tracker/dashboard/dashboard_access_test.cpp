// Who gets in: strangers are sent to the login page (pages) or told 401 with no data
// (API); a wrong token, an expired session or a change without its CSRF token are refused.
#include <gtest/gtest.h>

#include "tests/tracker/dashboard/dashboard_fixture.hpp"
#include "tracker/dashboard/html.hpp"

namespace tracker::test {
namespace {

// The fixture's default constructor picks SQLite and throws when it cannot start, so no SetUp is
// needed. Protected inheritance keeps its helpers reachable from the test bodies, which are
// subclasses of this class.
class DashboardAccess : public ::testing::Test, protected DashboardFixture {};

TEST_F(DashboardAccess, StrangersAndWrongTokensGetNothing) {
    // Puts a recognisable text in the store, so the checks below can tell whether a refused page
    // still leaks player data.
    handshake("device-a", "Secret Phone Model");
    const char* pages[] = {"/dashboard", "/dashboard/players", "/dashboard/settings?gameId=7"};
    const char* apis[] = {"/dashboard/api/funnel?gameId=7", "/dashboard/api/funnel.csv?gameId=7",
                          "/dashboard/api/overview?gameId=7", "/dashboard/api/games/7/settings"};
    // The four kinds of stranger are: no credentials, a wrong bearer token, the right token under
    // the wrong scheme, and a session cookie that no login handed out.
    const httplib::Headers strangers[] = {
        {},
        {{"Authorization", "Bearer wrong-token"}},
        {{"Authorization", std::string("Basic ") + kAdminToken}},
        {{"Cookie", "skydive_dashboard=00000000000000000000000000000000"}},
    };
    for (const httplib::Headers& headers : strangers) {
        for (const char* path : pages) {
            // The client does not follow redirects by default, so the 303 and its Location are
            // seen here rather than the login page.
            const auto res = client()->Get(path, headers);
            ASSERT_TRUE(res) << path;
            EXPECT_EQ(res->status, 303) << path;
            EXPECT_EQ(res->get_header_value("Location"), "/dashboard/login") << path;
            EXPECT_EQ(res->body.find("Secret Phone Model"), std::string::npos) << path;
        }
        for (const char* path : apis) {
            const auto res = client()->Get(path, headers);
            ASSERT_TRUE(res) << path;
            EXPECT_EQ(res->status, 401) << path;
            // Comparing the whole body, not just the status, rules out any data travelling along
            // with the 401.
            EXPECT_EQ(res->body, R"({"error":"unauthorized"})") << path;
        }
    }
    // The write path is tried as well: the body is a valid change, so only the token can be the
    // reason for the refusal, and the empty history shows nothing was stored.
    const auto put = client()->Put("/dashboard/api/games/7/settings", {{"Authorization", "Bearer nope"}},
                                   R"({"qualitySetting":3})", "application/json");
    ASSERT_TRUE(put);
    EXPECT_EQ(put->status, 401);
    EXPECT_TRUE(dashboardStore().settingsHistory(kGameId).empty());

    // The same API paths answer 200 with the right token, which proves the 401s above came from
    // the credentials and not from a bad path.
    for (const char* path : apis) {
        const auto res = client()->Get(path, bearer());
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 200) << path;
    }
}

TEST_F(DashboardAccess, LoginGivesAStrictCookieThatExpires) {
    // A failed login must not leave a cookie behind, or the browser would hold a session it never
    // earned.
    const auto wrong =
        client()->Post("/dashboard/login", "token=not-it", "application/x-www-form-urlencoded");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 401);
    EXPECT_FALSE(wrong->has_header("Set-Cookie"));

    const auto res = client()->Post("/dashboard/login", std::string("token=") + kAdminToken,
                                    "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 303);
    const std::string cookie = res->get_header_value("Set-Cookie");
    // Each attribute is looked for by name only; the number behind Max-Age is not checked here,
    // the expiry itself is tested below.
    for (const char* attribute : {"HttpOnly", "Secure", "SameSite=Strict", "Path=/dashboard", "Max-Age="}) {
        EXPECT_NE(cookie.find(attribute), std::string::npos) << cookie;
    }
    // A browser sends back only the name=value part, so everything from the first semicolon on is
    // cut off.
    const httplib::Headers browser = {{"Cookie", cookie.substr(0, cookie.find(';'))}};
    const auto overview = client()->Get("/dashboard", browser);
    ASSERT_TRUE(overview);
    EXPECT_EQ(overview->status, 200);

    // Moves the fixture's clock one millisecond past the lifetime, so the expiry is tested without
    // sleeping. The same cookie that opened the page above is now redirected like a stranger's.
    advanceClock(dashboard::SessionBook::kLifetimeMs + 1);
    const auto expired = client()->Get("/dashboard", browser);
    ASSERT_TRUE(expired);
    EXPECT_EQ(expired->status, 303);
}

TEST_F(DashboardAccess, ChangesNeedTheSessionsCsrfToken) {
    const BrowserSession session = login();
    const httplib::Headers browser = {{"Cookie", session.cookie}};
    // The form-encoded change decodes to {"qualitySetting":4}. The csrf field is left out here and
    // appended by the requests that need it.
    const std::string change = "change=%7B%22qualitySetting%22%3A4%7D&gameId=7";

    const auto noToken =
        client()->Post("/dashboard/settings", browser, change, "application/x-www-form-urlencoded");
    ASSERT_TRUE(noToken);
    EXPECT_EQ(noToken->status, 403);
    // This false token has 32 characters, the length login() reads for a real one, so it is
    // refused for its content rather than its length.
    const auto wrongToken =
        client()->Post("/dashboard/settings", browser, change + "&csrf=" + std::string(32, 'a'),
                       "application/x-www-form-urlencoded");
    ASSERT_TRUE(wrongToken);
    EXPECT_EQ(wrongToken->status, 403);
    // The JSON API takes the session cookie too, but a change with the cookie alone gets 403, not
    // 401: the session is known, the proof that the page sent the change is missing.
    const auto apiWithCookieOnly = client()->Put("/dashboard/api/games/7/settings", browser,
                                                 R"({"qualitySetting":4})", "application/json");
    ASSERT_TRUE(apiWithCookieOnly);
    EXPECT_EQ(apiWithCookieOnly->status, 403);
    EXPECT_TRUE(dashboardStore().settingsHistory(kGameId).empty());

    // The form carries the token as a field, the API call below as the X-CSRF-Token header. Both
    // use the same token, so it stays valid after its first use, and each accepted change adds one
    // history entry.
    const auto ok = client()->Post("/dashboard/settings", browser, change + "&csrf=" + session.csrf,
                                   "application/x-www-form-urlencoded");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 303);
    EXPECT_EQ(dashboardStore().settingsHistory(kGameId).size(), 1u);
    httplib::Headers withHeader = browser;
    withHeader.emplace("X-CSRF-Token", session.csrf);
    const auto api = client()->Put("/dashboard/api/games/7/settings", withHeader, R"({"qualitySetting":5})",
                                   "application/json");
    ASSERT_TRUE(api);
    EXPECT_EQ(api->status, 200);
    EXPECT_EQ(dashboardStore().settingsHistory(kGameId).size(), 2u);
}

TEST_F(DashboardAccess, EveryAnswerCarriesAStrictContentSecurityPolicy) {
    const BrowserSession session = login();
    // The cases cover a public page, a page behind a login, an API answer with data and an API
    // refusal without credentials, since the headers must be on error answers as well.
    const std::pair<const char*, httplib::Headers> requests[] = {
        {"/dashboard/login", {}},
        {"/dashboard", {{"Cookie", session.cookie}}},
        {"/dashboard/api/funnel?gameId=7", bearer()},
        {"/dashboard/api/funnel", {}},
    };
    for (const auto& [path, headers] : requests) {
        const auto res = client()->Get(path, headers);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->get_header_value("Content-Security-Policy"), dashboard::kContentSecurityPolicy)
            << path;
        EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff") << path;
    }
    // The loop compares the header with the constant itself and would pass whatever the constant
    // held; this check pins down that the policy denies by default.
    EXPECT_NE(std::string(dashboard::kContentSecurityPolicy).find("default-src 'none'"), std::string::npos);
}

}  // namespace
}  // namespace tracker::test
