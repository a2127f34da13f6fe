// What the dashboard shows: players' texts as text, the funnel's figures, and settings
// changes that are validated, kept as history and answered by the next handshake.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/tracker/dashboard/dashboard_fixture.hpp"
#include "tracker/dashboard/game_settings_change.hpp"

namespace tracker::test {
namespace {

// The same pages and figures from either store.
class DashboardContent : public ::testing::TestWithParam<Backend>, protected DashboardFixture {
protected:
    // GetParam() already works in the constructor, and it has to, because the fixture opens its
    // stores and starts the server while it is being constructed.
    DashboardContent() : DashboardFixture(GetParam()) {}
    // A constructor can neither skip nor fail a test, so a fixture left without a server is dealt
    // with here. Skipping in SetUp also keeps the test body from running, where client() would use
    // the server that is not there.
    void SetUp() override {
        if (available()) return;
        if (testsupport::PostgresCluster::required()) FAIL() << "PostgreSQL is required in CI";
        GTEST_SKIP() << "no PostgreSQL here (CI=true makes this a failure)";
    }
    // Uses EXPECT because ASSERT needs a function returning void. On failure the caller gets an
    // empty string or the error body, and the path is in the message.
    std::string get(const std::string& path) {
        const auto res = client()->Get(path, bearer());
        EXPECT_TRUE(res) << path;
        EXPECT_EQ(res ? res->status : 0, 200) << path;
        return res ? res->body : "";
    }
    // Returns the raw result, since some tests expect 200 and others 400. The bearer token stands
    // in for a session here, so no CSRF token is needed.
    httplib::Result put(const std::string& body) {
        return client()->Put("/dashboard/api/games/7/settings", bearer(), body, "application/json");
    }
};

TEST_P(DashboardContent, HostilePlayerTextsShowAsText) {
    // The markup goes in through the ordinary client calls, as a device model here and as a step
    // name below, so it takes the same path into the store as any player's text.
    const std::int64_t player = handshake("device-x", "<script>alert(1)</script>");
    sendProgress(
        player, R"([{"stepName":"<img src=x onerror=alert(2)>","stepCount":1,"stepDuration":5,"status":1}])");
    const std::string players = get("/dashboard/players?gameId=7");
    // The escaped form must be present as well as the raw one absent; a page that simply left the
    // text out would pass the second check alone.
    EXPECT_NE(players.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_EQ(players.find("<script>"), std::string::npos);
    const std::string overview = get("/dashboard?gameId=7");
    EXPECT_NE(overview.find("&lt;img src=x onerror=alert(2)&gt;"), std::string::npos);
    EXPECT_EQ(overview.find("<img"), std::string::npos);
    EXPECT_EQ(overview.find("<script"), std::string::npos) << "the pages run no script at all";
}

TEST_P(DashboardContent, FunnelCountsPlayersCompletionsReplaysAndDurations) {
    // Three players finish L001 in 20, 26 and 31 s; one of them replayed it once first.
    const std::int64_t a = handshake("a"), b = handshake("b"), c = handshake("c");
    sendProgress(a, R"([{"stepName":"GameStart","stepCount":1,"stepDuration":0,"status":1}])");
    sendProgress(b, R"([{"stepName":"GameStart","stepCount":1,"stepDuration":0,"status":1}])");
    sendProgress(c, R"([{"stepName":"GameStart","stepCount":1,"stepDuration":0,"status":1}])");
    sendProgress(a, R"([{"stepName":"L001","stepCount":1,"stepDuration":20,"status":1}])");
    // The row with status 0 is b's replay and the one with status 1 its completion. The replay's
    // 12 s stays out of the durations: with it the median of 12, 20, 26 and 31 would be 20, not
    // 26.
    sendProgress(b, R"([{"stepName":"L001","stepCount":1,"stepDuration":12,"status":0},)"
                    R"({"stepName":"L001","stepCount":1,"stepDuration":26,"status":1}])");
    sendProgress(c, R"([{"stepName":"L001","stepCount":1,"stepDuration":31,"status":1}])");
    // One report can stand for several completions: stepCount 2 with 60 s counts as two
    // completions of 30 s each, by a single player.
    sendProgress(a, R"([{"stepName":"L002","stepCount":2,"stepDuration":60,"status":1}])");

    const auto funnel = nlohmann::json::parse(get("/dashboard/api/funnel?gameId=7"));
    // For L001 the durations are 20, 26 and 31: half of three is 1.5, so the second value, 26, is
    // the median, and 0.9 of three is 2.7, so the third, 31, is the p90. The comparison ignores
    // the order of members in an object but not the order of the steps.
    const auto expected = nlohmann::json::parse(
        R"([{"stepName":"GameStart","players":3,"completions":3,"replays":0,"medianSeconds":0,"p90Seconds":0},)"
        R"({"stepName":"L001","players":3,"completions":3,"replays":1,"medianSeconds":26,"p90Seconds":31},)"
        R"({"stepName":"L002","players":1,"completions":2,"replays":0,"medianSeconds":30,"p90Seconds":30}])");
    EXPECT_EQ(funnel, expected);

    const std::string csv = get("/dashboard/api/funnel.csv?gameId=7");
    // The columns are name, players, completions, replays, median and p90, with the name quoted
    // and the line ended by CRLF.
    EXPECT_NE(csv.find("\"L001\",3,3,1,26,31\r\n"), std::string::npos) << csv;
    const std::string overview = get("/dashboard?gameId=7");
    // Three players reached L001 and one reached L002, so two of three dropped off, which is
    // 66.7%.
    EXPECT_NE(overview.find("<td>66.7%</td>"), std::string::npos) << "drop-off from L001 to L002";
}

TEST_P(DashboardContent, TheFunnelFollowsNewRowsAndTwoDashboardsNeverCountARowTwice) {
    const std::int64_t a = handshake("a"), b = handshake("b");
    sendProgress(a, R"([{"stepName":"L001","stepCount":1,"stepDuration":20,"status":1}])");
    // This store reads the funnel once before more rows arrive, so the later read has to add to
    // what it has already counted.
    const auto first = dashboardStore().funnel(kGameId);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].players, 1);

    // A second tracker process on the same database looks too, then more rows arrive.
    std::string error;
    auto other = dashboard::openDashboardStore(location(), &error);
    ASSERT_TRUE(other) << error;
    // Two completions in 50 s count as 25 s each. With a's 20 s the weighted durations are 20, 25,
    // 25, whose median is 25; a's second row is a replay and changes only that count.
    sendProgress(b, R"([{"stepName":"L001","stepCount":2,"stepDuration":50,"status":1}])");
    sendProgress(a, R"([{"stepName":"L001","stepCount":1,"stepDuration":30,"status":0}])");
    const auto fromOther = other->funnel(kGameId, std::nullopt);
    const auto fromThis = dashboardStore().funnel(kGameId);
    // Both stores must give the same figures. A row counted once by each of them would show as
    // more than three completions or more than one replay.
    for (const auto& steps : {fromOther, fromThis}) {
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].players, 2);
        EXPECT_EQ(steps[0].completions, 3);
        EXPECT_EQ(steps[0].replays, 1);
        EXPECT_EQ(steps[0].medianSeconds, 25);
    }
}

TEST_P(DashboardContent, SessionLengthsFallInTheirBucketsAndPaymentsAddUpExactly) {
    const std::int64_t player = handshake("payer");
    // The values sit on the edges of the buckets: 59 still falls in the first and 60 opens the
    // second, 3599 falls in the fifth and 3600 opens the last, which has no upper end and so takes
    // 90000 too.
    for (const char* seconds : {"0", "59", "60", "299", "3599", "3600", "90000"}) {
        send("/updateSession", player, {{"duration", seconds}});
    }
    const auto buckets = dashboardStore().sessionLengths(kGameId, {0, INT64_MAX});
    // The counts add up to the seven reports sent, so none is lost and none falls in two buckets.
    // Empty buckets are listed with 0 rather than left out.
    const std::int64_t expected[] = {2, 2, 0, 0, 1, 2};
    ASSERT_EQ(buckets.size(), std::size(expected));
    for (std::size_t i = 0; i < buckets.size(); ++i)
        EXPECT_EQ(buckets[i].count, expected[i]) << buckets[i].label;

    // The sum of 4.990, 0.1 and 0.2 is 5.290: it keeps the three decimals of the longest price,
    // including the final zero.
    for (const char* price : {"4.990", "0.1", "0.2"})
        send("/payment", player, {{"price", price}, {"currency", "USD"}});
    // Currency and receipt are also free text from the client, so they are sent with markup here
    // and must appear escaped on the overview page below. The odd currency is kept as its own
    // total, not merged or dropped.
    send("/payment", player, {{"price", "1.5"}, {"currency", "<b>EUR</b>"}, {"receipt", "<i>r</i>"}});
    const auto totals = dashboardStore().paymentTotals(kGameId);
    ASSERT_EQ(totals.size(), 2u);
    EXPECT_EQ(totals[0].currency, "<b>EUR</b>");
    EXPECT_EQ(totals[0].total, "1.5");
    EXPECT_EQ(totals[1].currency, "USD");
    EXPECT_EQ(totals[1].total, "5.290") << "0.1 + 0.2 as decimals, not binary floats";
    EXPECT_EQ(totals[1].payments, 3);
    const std::string page = get("/dashboard?gameId=7");
    EXPECT_NE(page.find("<td>5.290</td>"), std::string::npos);
    EXPECT_NE(page.find("&lt;b&gt;EUR&lt;/b&gt;"), std::string::npos);
    EXPECT_NE(page.find("&lt;i&gt;r&lt;/i&gt;"), std::string::npos);
}

TEST_P(DashboardContent, BadSettingsChangesAreRefusedAndChangeNothing) {
    // The list covers text that is not JSON, JSON that is not an object, numbers out of range,
    // values of the wrong type, a nested value, A/B test fields that do not fit together and an
    // unknown name.
    const char* bad[] = {
        "not json",
        "[1,2]",
        R"({"qualitySetting":0})",
        R"({"qualitySetting":11})",
        R"({"qualitySetting":"7"})",
        R"({"gameSettings":{"trackProgress":"yes"}})",
        R"({"gameSettings":{"minClientVersion":"1.0"}})",
        R"({"settings":{"idfaAuthorizationEnabled":"true"}})",
        R"({"settings":{"idfaAuthorizationInterval":2.5}})",
        R"({"settings":{"nested":{"a":1}}})",
        R"({"abTestId":3})",
        R"({"abTestGroups":1,"abTestId":3})",
        R"({"colour":"blue"})",
    };
    // The answer before the attempts is the baseline. The same device asks again afterwards, so
    // the two answers should differ in nothing but the time.
    const std::string before = handshakeAnswer("probe").dump();
    for (const char* body : bad) {
        const auto res = put(body);
        ASSERT_TRUE(res) << body;
        EXPECT_EQ(res->status, 400) << body;
        // Parsing without exceptions gives a discarded value for a body that is not JSON;
        // contains() is then false, and the check fails with the offending input named instead of
        // throwing.
        const auto message = nlohmann::json::parse(res->body, nullptr, false);
        EXPECT_TRUE(message.contains("error") && !message["error"].get<std::string>().empty()) << body;
    }
    EXPECT_TRUE(dashboardStore().settingsHistory(kGameId).empty());
    auto after = handshakeAnswer("probe");
    auto previous = nlohmann::json::parse(before);
    // The server's time is not part of the settings, so it is taken out of both answers before
    // they are compared.
    after.erase("serverTime");
    previous.erase("serverTime");
    EXPECT_EQ(after, previous);
}

TEST_P(DashboardContent, AChangeReachesTheNextHandshakeAndCanBeUndone) {
    EXPECT_EQ(handshakeAnswer("d1").at("qualitySetting"), 6);
    // One body changes three places at once and still makes a single history entry, as the count
    // of three after three changes shows further down.
    const auto changed = put(R"({"qualitySetting":9,"settings":{"idfaAuthorizationInterval":9},)"
                             R"("gameSettings":{"legacyMarketingEnabled":false}})");
    ASSERT_TRUE(changed);
    ASSERT_EQ(changed->status, 200) << changed->body;
    const auto answer = handshakeAnswer("d1");
    EXPECT_EQ(answer.at("qualitySetting"), 9);
    // The answer carries settings and gameSettings as JSON text inside a string, so each has to be
    // parsed a second time.
    const auto remote = nlohmann::json::parse(answer.at("settings").get<std::string>());
    EXPECT_EQ(remote.at("idfaAuthorizationInterval"), 9);
    EXPECT_TRUE(remote.contains("idfaAuthorizationEnabled")) << "remote settings not named keep their value";
    const auto game = nlohmann::json::parse(answer.at("gameSettings").get<std::string>());
    EXPECT_EQ(game.at("legacyMarketingEnabled"), false);
    EXPECT_EQ(game.at("trackProgress"), true) << "members not named keep their value";

    ASSERT_EQ(put(R"({"settings":{"idfaAuthorizationEnabled":null}})")->status, 200);
    EXPECT_FALSE(nlohmann::json::parse(handshakeAnswer("d1").at("settings").get<std::string>())
                     .contains("idfaAuthorizationEnabled"))
        << "null takes a remote setting out";
    ASSERT_EQ(put(R"({"qualitySetting":2})")->status, 200);
    EXPECT_EQ(handshakeAnswer("d1").at("qualitySetting"), 2);
    const auto history = dashboardStore().settingsHistory(kGameId);
    // The newest entry comes first: [0] is the change to 2, [1] the removal by null and [2] the
    // first change, the one with quality 9.
    ASSERT_EQ(history.size(), 3u);
    const auto restore =
        client()->Post("/dashboard/api/games/7/settings/restore/" + std::to_string(history[2].id), bearer(),
                       "", "application/json");
    ASSERT_TRUE(restore);
    EXPECT_EQ(restore->status, 200);
    EXPECT_EQ(handshakeAnswer("d1").at("qualitySetting"), 9);
    const auto after = dashboardStore().settingsHistory(kGameId);
    // A restore does not rewrite the history but adds a fourth entry, which repeats the body of
    // the old one and records its id in restoredFrom. The undo can therefore be undone in turn.
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0].restoredFrom, history[2].id);
    EXPECT_EQ(after[0].body, history[2].body);
}

TEST_P(DashboardContent, AnAbTestSplitsPlayersByPlayerAndStaysPut) {
    ASSERT_EQ(put(R"({"abTestId":3,"abTestGroups":2})")->status, 200);
    std::map<std::int64_t, int> groups;
    for (int i = 0; i < 20; ++i) {
        const auto answer = handshakeAnswer("ab-" + std::to_string(i));
        const std::int64_t player = answer.at("playerId");
        const int group = answer.at("abTestGroup");
        EXPECT_EQ(answer.at("abTestId"), 3);
        // The group depends only on the player's id, the test's number and the number of groups,
        // so the test can work it out itself and a repeated handshake must give the same one.
        EXPECT_EQ(group, dashboard::abTestGroupOf(player, 3, 2));
        EXPECT_EQ(handshakeAnswer("ab-" + std::to_string(i)).at("abTestGroup"), group)
            << "same player, same group";
        ++groups[group];
    }
    // The number of groups is checked before groups[1] and groups[2] are read, because operator[]
    // would add a missing group with a count of 0. At least five of twenty in each is a loose
    // bound that allows an uneven split.
    EXPECT_EQ(groups.size(), 2u);
    EXPECT_GE(groups[1], 5);
    EXPECT_GE(groups[2], 5);
    // The id and the number of groups are cleared together; an id without groups is among the
    // changes refused above.
    ASSERT_EQ(put(R"({"abTestId":null,"abTestGroups":null})")->status, 200);
    EXPECT_FALSE(handshakeAnswer("ab-0").contains("abTestId"));
}

TEST_P(DashboardContent, EachAbGroupsFunnelCountsOnlyThePlayersOfItsGroup) {
    std::vector<std::int64_t> players;
    for (int i = 0; i < 12; ++i) {
        const std::int64_t player = handshake("group-" + std::to_string(i));
        sendProgress(player, R"([{"stepName":"L001","stepCount":1,"stepDuration":20,"status":1}])");
        players.push_back(player);
    }
    // Test number 0 is a test like any other, not "every player".
    for (const std::int32_t test : {0, 3}) {
        std::int64_t first = 0;
        // The comparison adds 1 for each player in group 1. No A/B test is set on the game here:
        // the groups follow from the player ids alone.
        for (const std::int64_t player : players) first += dashboard::abTestGroupOf(player, test, 2) == 1;
        // Both groups need at least one player; with all twelve in one group, the other funnel
        // would have no step to compare.
        ASSERT_GT(first, 0);
        ASSERT_LT(first, 12);
        // The filter holds the test's number, the number of groups and the group wanted. Each
        // player sent one completion, so the two groups' completions must add up to 12.
        const auto one = dashboardStore().funnel(kGameId, dashboard::AbGroupFilter{test, 2, 1});
        const auto two = dashboardStore().funnel(kGameId, dashboard::AbGroupFilter{test, 2, 2});
        ASSERT_EQ(one.size(), 1u) << "test " << test;
        ASSERT_EQ(two.size(), 1u) << "test " << test;
        EXPECT_EQ(one[0].players, first) << "test " << test;
        EXPECT_EQ(two[0].players, 12 - first) << "test " << test;
        EXPECT_EQ(one[0].completions + two[0].completions, 12);
    }
}

// Runs every test above once per store, with the store's name in the test name instead of an
// index.
INSTANTIATE_TEST_SUITE_P(Stores, DashboardContent, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) {
                             return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

}  // namespace
}  // namespace tracker::test
