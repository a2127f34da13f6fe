// The settings page's success box shows only what the tracker itself says: a link with any
// "message" text shows nothing of it.
#include <gtest/gtest.h>

#include "tests/tracker/dashboard/dashboard_fixture.hpp"

namespace tracker::test {
namespace {

// Checks that the settings page words its success box itself and shows no text taken from a link.
// The test logs in, saves a setting, follows the 303 redirect by hand, then loads the page with
// made-up queries under the same session cookie. Each query either brings up a notice in the
// tracker's own words or no box.
class SettingsNotice : public ::testing::Test, protected DashboardFixture {};

TEST_F(SettingsNotice, OnlyTheTrackersOwnNoticesAreShown) {
    const BrowserSession session = login();
    const httplib::Headers browser = {{"Cookie", session.cookie}};
    // The form's change field decodes to the JSON {"qualitySetting":4}, and csrf carries the token
    // of the same session as the cookie.
    const auto saved = client()->Post("/dashboard/settings", browser,
                                      "change=%7B%22qualitySetting%22%3A4%7D&gameId=7&csrf=" + session.csrf,
                                      "application/x-www-form-urlencoded");
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->status, 303);
    const std::string location = saved->get_header_value("Location");
    EXPECT_EQ(location.find("message="), std::string::npos) << location;
    const auto after = client()->Get(location, browser);
    ASSERT_TRUE(after);
    EXPECT_NE(after->body.find("saved as version"), std::string::npos);

    // A box needs a known done value with fitting fields: version=%3Cb%3E decodes to <b>, which is
    // no number, so even done=saved shows nothing.
    struct Case {
        const char* query;
        const char* shown;  // nullptr: no box
    };
    const Case cases[] = {
        {"message=Your+account+is+locked%2C+call+555-0100", nullptr},
        {"message=saved&done=phish", nullptr},
        {"done=saved&version=12", "saved as version 12"},
        {"done=saved&version=%3Cb%3E", nullptr},
        {"done=restored&from=2&version=5", "version 2 restored as version 5"},
        {"done=not-restored&from=9", "version 9 was not restored"},
    };
    for (const Case& c : cases) {
        const auto page = client()->Get(std::string("/dashboard/settings?gameId=7&") + c.query, browser);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->body.find("555-0100"), std::string::npos) << c.query;
        EXPECT_EQ(page->body.find("phish"), std::string::npos) << c.query;
        if (c.shown == nullptr) {
            // The box is recognised by its element id, so an empty box would fail too.
            EXPECT_EQ(page->body.find("id=\"message\""), std::string::npos) << c.query;
        } else {
            EXPECT_NE(page->body.find(c.shown), std::string::npos) << c.query;
        }
    }
}

}  // namespace
}  // namespace tracker::test
