// A rotated token: the new one is taken, the old one and every session opened with it are
// refused at once.
#include <gtest/gtest.h>

#include "tests/tracker/dashboard/dashboard_fixture.hpp"
#include "tracker/dashboard/dashboard.hpp"

namespace tracker::test {
namespace {

class DashboardTokens : public ::testing::Test, protected DashboardFixture {};

// Letters, digits and hyphens only, so it goes unescaped into both a form body and an
// Authorization header.
const std::string kNext = "next-token-0123456789abcdef0123456789";

dashboard::AdminTokens tokensOf(std::initializer_list<std::pair<const char*, std::string>> entries) {
    dashboard::AdminTokens tokens;
    // The result of fromText is dereferenced unchecked, so a text given here must be one it
    // accepts.
    for (const auto& [name, token] : entries) tokens.add(name, *dashboard::AdminToken::fromText(token));
    return tokens;
}

TEST_F(DashboardTokens, ARotatedTokenEndsTheOldTokensSessions) {
    const BrowserSession old = login();
    const httplib::Headers oldBrowser = {{"Cookie", old.cookie}};
    ASSERT_EQ(client()->Get("/dashboard", oldBrowser)->status, 200);

    // The list replaces the whole set: the admin token is revoked by being left out, not by a call
    // that names it.
    dashboard().replaceTokens(tokensOf({{"ops", kNext}}));

    // A refused browser page is redirected with 303, while a refused API call gets a plain 401.
    EXPECT_EQ(client()->Get("/dashboard", oldBrowser)->status, 303) << "the old token's session lives on";
    EXPECT_EQ(client()->Get("/dashboard/api/overview", bearer())->status, 401) << "the old token is taken";
    const httplib::Headers next = {{"Authorization", "Bearer " + kNext}};
    EXPECT_EQ(client()->Get("/dashboard/api/overview", next)->status, 200);
    const auto relogin = client()->Post("/dashboard/login", std::string("token=") + kAdminToken,
                                        "application/x-www-form-urlencoded");
    ASSERT_TRUE(relogin);
    EXPECT_EQ(relogin->status, 401);
    const auto fresh =
        client()->Post("/dashboard/login", "token=" + kNext, "application/x-www-form-urlencoded");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->status, 303);
}

TEST_F(DashboardTokens, ATokenThatStaysKeepsItsSessions) {
    const BrowserSession kept = login();
    // The login above used kAdminToken; as that token is in the new list again, its session
    // outlives the replacement.
    dashboard().replaceTokens(tokensOf({{"admin", kAdminToken}, {"ops", kNext}}));
    EXPECT_EQ(client()->Get("/dashboard", {{"Cookie", kept.cookie}})->status, 200);
}

}  // namespace
}  // namespace tracker::test
