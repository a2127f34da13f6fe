// Figures and changes a studio can rely on: a change keeps the game's own remote settings,
// every figure obeys the page's range, days not come yet are not measured zeros, a bad
// game id is an error and versions are counted per game.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "tests/tracker/dashboard/dashboard_fixture.hpp"

namespace tracker::test {
namespace {

constexpr std::int32_t kOtherGame = 8;

// Game 7 with a remote setting of its own, as a tracker's config file sets it, and game 8.
TrackerConfig twoGames() {
    TrackerConfig config = testConfig();
    // front() has to be game 7, so testConfig() must go on listing that game first.
    config.games.front().remoteSettings["levelTimeLimit"] = 90;
    config.games.push_back(defaultGame(kOtherGame, SecretKey(kSecret)));
    return config;
}

// Runs its tests once for each storage backend. The backend reaches the fixture through the
// constructor, so SetUp can already ask whether it is there.
class DashboardTrust : public ::testing::TestWithParam<Backend>, protected DashboardFixture {
protected:
    DashboardTrust() : DashboardFixture(GetParam(), twoGames()) {}
    void SetUp() override {
        if (available()) return;
        // FAIL() and GTEST_SKIP() both return from SetUp, and GoogleTest then leaves the test body
        // out, so no test runs without its store. A missing PostgreSQL fails where it is required
        // and is only skipped elsewhere.
        if (testsupport::PostgresCluster::required()) FAIL() << "PostgreSQL is required in CI";
        GTEST_SKIP() << "no PostgreSQL here (CI=true makes this a failure)";
    }
    httplib::Result get(const std::string& path) { return client()->Get(path, bearer()); }
    // Uses EXPECT because ASSERT can't be used in a function that returns a value. A missing
    // answer gives a null value, and a body that is no JSON a discarded one, as the last argument
    // of parse turns exceptions off; at() on either throws, which fails the calling test.
    nlohmann::json getJson(const std::string& path) {
        const auto res = get(path);
        EXPECT_TRUE(res) << path;
        EXPECT_EQ(res ? res->status : 0, 200) << path << (res ? res->body : "");
        return res ? nlohmann::json::parse(res->body, nullptr, false) : nlohmann::json();
    }
    httplib::Result put(std::int32_t game, const std::string& body) {
        return client()->Put("/dashboard/api/games/" + std::to_string(game) + "/settings", bearer(), body,
                             "application/json");
    }
    // The settings in a handshake answer are a string that itself holds JSON, hence the second
    // parse. A new handshake is made for each call, so the result shows what a player would get
    // now.
    nlohmann::json remoteSettingsAnswered(const std::string& deviceId) {
        return nlohmann::json::parse(handshakeAnswer(deviceId).at("settings").get<std::string>());
    }
};

TEST_P(DashboardTrust, AChangeKeepsTheGamesOwnRemoteSettingsAndTakesNewKeys) {
    EXPECT_EQ(remoteSettingsAnswered("d1").at("levelTimeLimit"), 90);

    const auto quality = put(kGameId, R"({"qualitySetting":5})");
    ASSERT_TRUE(quality);
    ASSERT_EQ(quality->status, 200) << quality->body;
    // The outer settings is the whole settings record of the new version, the inner one its map of
    // remote settings.
    EXPECT_EQ(nlohmann::json::parse(quality->body).at("settings").at("settings").at("levelTimeLimit"), 90);
    EXPECT_EQ(remoteSettingsAnswered("d1").at("levelTimeLimit"), 90) << "a change elsewhere keeps it";

    const auto added = put(kGameId, R"({"settings":{"speed":"15"}})");
    ASSERT_TRUE(added);
    ASSERT_EQ(added->status, 200) << added->body;
    EXPECT_EQ(nlohmann::json::parse(added->body).at("settings").at("settings").at("speed"), "15");
    const auto answered = remoteSettingsAnswered("d1");
    EXPECT_EQ(answered.at("speed"), "15") << "a new key reaches the handshake";
    EXPECT_EQ(answered.at("levelTimeLimit"), 90);
    EXPECT_TRUE(answered.contains("idfaAuthorizationEnabled")) << "declared keys stay too";
    EXPECT_EQ(getJson("/dashboard/api/games/7/settings").at("current").at("settings").at("speed"), "15");

    // Declared keys keep their type check; a game's own key takes any plain value.
    EXPECT_EQ(put(kGameId, R"({"settings":{"idfaAuthorizationEnabled":"yes"}})")->status, 400);
    EXPECT_EQ(put(kGameId, R"({"settings":{"levelTimeLimit":"long"}})")->status, 200);
    EXPECT_EQ(remoteSettingsAnswered("d1").at("levelTimeLimit"), "long");
    ASSERT_EQ(put(kGameId, R"({"settings":{"speed":null}})")->status, 200);
    EXPECT_FALSE(remoteSettingsAnswered("d1").contains("speed")) << "null takes a key out";
}

TEST_P(DashboardTrust, EveryFigureObeysTheRange) {
    // Rows of 2025-12-25 (the fixture's clock); a range in 2020 holds none of them.
    const std::int64_t a = handshake("a"), b = handshake("b");
    sendProgress(a, R"([{"stepName":"L001","stepCount":1,"stepDuration":20,"status":1}])");
    sendProgress(b, R"([{"stepName":"L001","stepCount":1,"stepDuration":30,"status":1}])");

    const std::string empty = "from=2020-01-01&to=2020-12-31";
    const std::string full = "from=2025-12-01&to=2025-12-31";
    EXPECT_EQ(getJson("/dashboard/api/overview?gameId=7&" + empty).at("players"), 0);
    EXPECT_EQ(getJson("/dashboard/api/funnel?gameId=7&" + empty), nlohmann::json::array());
    const auto overview = getJson("/dashboard/api/overview?gameId=7&" + full);
    EXPECT_EQ(overview.at("players"), 2);
    EXPECT_EQ(overview.at("from"), "2025-12-01");
    EXPECT_EQ(overview.at("to"), "2025-12-31");
    const auto funnel = getJson("/dashboard/api/funnel?gameId=7&" + full);
    ASSERT_EQ(funnel.size(), 1u);
    EXPECT_EQ(funnel[0].at("players"), 2);

    const auto page = get("/dashboard?gameId=7&" + empty);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->body.find("L001"), std::string::npos) << "the page's funnel narrows with its cards";
    EXPECT_NE(page->body.find("2020-01-01 to 2020-12-31"), std::string::npos) << "the page says its range";
    const auto csv = get("/dashboard/api/funnel.csv?gameId=7&" + empty);
    ASSERT_TRUE(csv);
    EXPECT_EQ(csv->body.find("L001"), std::string::npos);
}

TEST_P(DashboardTrust, RetentionIsNotYetUntilTheDayHasCome) {
    handshake("early");
    // Today is the install day: no day 1 or day 7 yet.
    auto rows = getJson("/dashboard/api/retention?gameId=7");
    // There is one row per install day, and both handshakes of this test belong to a player who
    // installed on the 25th, so the second visit below adds no row.
    ASSERT_EQ(rows.size(), 1u) << rows;
    EXPECT_EQ(rows[0].at("installDay"), "2025-12-25");
    EXPECT_EQ(rows[0].at("installs"), 1);
    EXPECT_TRUE(rows[0].at("day1").is_null()) << rows;
    EXPECT_TRUE(rows[0].at("day7").is_null()) << rows;
    const auto page = get("/dashboard?gameId=7");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("not yet"), std::string::npos);
    EXPECT_EQ(page->body.find("<td>0.0%</td>"), std::string::npos) << "never a measured zero";

    // The next day the player is back: day 1 is measured, day 7 still to come.
    advanceClock(86'400'000);
    handshake("early");
    rows = getJson("/dashboard/api/retention?gameId=7");
    ASSERT_EQ(rows.size(), 1u) << rows;
    EXPECT_EQ(rows[0].at("day1"), 1.0);
    EXPECT_TRUE(rows[0].at("day7").is_null());
}

TEST_P(DashboardTrust, ActivePlayersAndCohortsCountEachPlayersDays) {
    // Day 0 (2025-12-25): a and b install; day 1: a is back; day 2: c installs; day 3: nobody.
    constexpr std::int64_t kDay = 86'400'000;
    struct Visit {
        int day;
        const char* device;
    };
    // The second visit of a on day 0 checks that a player counts once a day. Days must not go
    // backwards here, since the clock is moved forward by the difference from the visit before.
    const Visit visits[] = {{0, "a"}, {0, "b"}, {0, "a"}, {1, "a"}, {2, "c"}};
    int today = 0;
    for (const Visit& v : visits) {
        advanceClock((v.day - today) * kDay);
        today = v.day;
        handshake(v.device);
    }
    advanceClock(kDay);  // day 3

    // Expected from the visits above, player by player.
    std::map<std::string, std::set<int>> daysOf;
    // The set drops repeated visits and sorts the days, so its first element is the install day: a
    // has {0, 1}, b {0} and c {2}.
    for (const Visit& v : visits) daysOf[v.device].insert(v.day);
    const auto active = getJson("/dashboard/api/active?gameId=7&from=2025-12-25&to=2025-12-28");
    EXPECT_EQ(active.at("from"), "2025-12-25");
    const auto& days = active.at("days");
    ASSERT_EQ(days.size(), 4u) << "every day of the range, those without data too";
    for (int day = 0; day < 4; ++day) {
        // Counting everyone seen up to the day as monthly active is right only because the four
        // days fit within a month. As active, monthly and new, the rows come to 2, 2, 2 for day 0,
        // then 1, 2, 0, then 1, 3, 1, and 0, 3, 0 for day 3.
        std::int64_t daily = 0, monthly = 0, fresh = 0;
        for (const auto& [device, seen] : daysOf) {
            daily += seen.count(day);
            monthly += *seen.begin() <= day;
            fresh += *seen.begin() == day;
        }
        const auto& row = days[static_cast<std::size_t>(day)];
        EXPECT_EQ(row.at("active"), daily) << "day " << day;
        EXPECT_EQ(row.at("monthlyActive"), monthly) << "day " << day;
        EXPECT_EQ(row.at("newPlayers"), fresh) << "day " << day;
        if (monthly > 0) {
            EXPECT_DOUBLE_EQ(row.at("ratio").get<double>(), double(daily) / double(monthly));
        }
    }
    const auto csv = get("/dashboard/api/active.csv?gameId=7&from=2025-12-25&to=2025-12-28");
    ASSERT_TRUE(csv);
    // Day 3 in columns: nobody active, 3 monthly, the ratio 0/3 to four decimals, no new player,
    // and the CRLF line end of the CSV.
    EXPECT_NE(csv->body.find("2025-12-28,0,3,0.0000,0\r\n"), std::string::npos) << csv->body;

    const auto cohorts = getJson("/dashboard/api/retention?gameId=7");
    // Only days with installs make a cohort: a and b on the 25th, c on the 27th, and no row for
    // the 26th.
    ASSERT_EQ(cohorts.size(), 2u) << cohorts;
    EXPECT_EQ(cohorts[0].at("installDay"), "2025-12-25");
    EXPECT_EQ(cohorts[0].at("installs"), 2);
    EXPECT_DOUBLE_EQ(cohorts[0].at("day1").get<double>(), 0.5) << "a of a and b";
    EXPECT_DOUBLE_EQ(cohorts[0].at("day3").get<double>(), 0.0) << "day 3 has come: nobody";
    EXPECT_TRUE(cohorts[0].at("day7").is_null());
    EXPECT_EQ(cohorts[1].at("installDay"), "2025-12-27");
    // Today, the 28th, is day 1 for c: a day counts as measured as soon as it has begun, while day
    // 3, the 30th, is still null.
    EXPECT_DOUBLE_EQ(cohorts[1].at("day1").get<double>(), 0.0);
    EXPECT_TRUE(cohorts[1].at("day3").is_null());
    const auto retentionCsv = get("/dashboard/api/retention.csv?gameId=7");
    ASSERT_TRUE(retentionCsv);
    // Fields for days still to come are left empty in the CSV, where 0.0000 stands for a day that
    // came and brought nobody back.
    EXPECT_NE(retentionCsv->body.find("2025-12-25,2,0.5000,0.0000,,,\r\n"), std::string::npos)
        << retentionCsv->body;
}

TEST_P(DashboardTrust, AnAbTestComparesEachGroupsCompletionWithGroupOne) {
    ASSERT_EQ(put(kGameId, R"({"abTestId":5,"abTestGroups":2})")->status, 200);
    EXPECT_EQ(get("/dashboard/api/abtest?gameId=8")->status, 404) << "game 8 runs no test";
    // Players by the group their handshake answered; one in three of group 1 completes L001,
    // two in three of group 2.
    std::map<int, std::int64_t> players, completed;
    for (int i = 0; i < 90; ++i) {
        const auto answer = handshakeAnswer("ab-" + std::to_string(i));
        const int group = answer.at("abTestGroup");
        const std::int64_t id = answer.at("playerId");
        // The index picks who completes: 0, 3, 6 and so on in group 1, and 1, 2, 4, 5 and so on in
        // group 2. A player who doesn't complete still sends the step, with status 0, and so
        // counts in the group.
        const bool done = group == 1 ? i % 3 == 0 : i % 3 != 0;
        sendProgress(id, std::string(R"([{"stepName":"L001","stepCount":1,"stepDuration":20,"status":)") +
                             (done ? "1" : "0") + "}]");
        ++players[group];
        completed[group] += done;
    }
    // Below 30 players a group gets no verdict, so a lopsided split must stop here instead of
    // failing the figures below.
    ASSERT_GE(players[1], 30);
    ASSERT_GE(players[2], 30);
    const auto groups = getJson("/dashboard/api/abtest?gameId=7");
    ASSERT_EQ(groups.size(), 2u) << groups;
    for (int g = 1; g <= 2; ++g) {
        const auto& group = groups[static_cast<std::size_t>(g - 1)];
        EXPECT_EQ(group.at("group"), g);
        EXPECT_EQ(group.at("players"), players[g]);
        ASSERT_EQ(group.at("steps").size(), 1u);
        EXPECT_DOUBLE_EQ(group.at("steps")[0].at("completionRate").get<double>(),
                         double(completed[g]) / double(players[g]));
    }
    const auto& versus = groups[1].at("steps")[0];
    const double difference =
        double(completed[2]) / double(players[2]) - double(completed[1]) / double(players[1]);
    EXPECT_DOUBLE_EQ(versus.at("difference").get<double>(), difference);
    ASSERT_EQ(versus.at("ci95").size(), 2u);
    EXPECT_LT(versus.at("ci95")[0].get<double>(), difference);
    EXPECT_GT(versus.at("ci95")[1].get<double>(), difference);
    // With an even split, 15 of 45 against 30 of 45, the pooled rate is 0.5 and the standard error
    // about 0.105, so z is about 3.2 and p about 0.002, far enough under 0.05 to bear a somewhat
    // uneven split.
    EXPECT_LT(versus.at("pValue").get<double>(), 0.05) << "a third against two thirds of 45 players";
    EXPECT_TRUE(groups[0].at("steps")[0].at("difference").is_null()) << "group 1 is the baseline";

    // The same test on a range before any row: too few players, no figure, and why.
    const auto early = getJson("/dashboard/api/abtest?gameId=7&from=2025-01-01&to=2025-01-31");
    ASSERT_EQ(early.size(), 2u);
    // The groups come from the settings, not from the rows, so both are listed even when they have
    // no players.
    EXPECT_EQ(early[1].at("players"), 0);
    const auto page = get("/dashboard?gameId=7");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("two-proportion z-test"), std::string::npos);
    EXPECT_NE(page->body.find("id=\"abtest\""), std::string::npos);
}

TEST_P(DashboardTrust, AnAbTestOnTooFewPlayersGivesNoVerdict) {
    ASSERT_EQ(put(kGameId, R"({"abTestId":5,"abTestGroups":2})")->status, 200);
    // Ten players can't bring either of the two groups to 30, however they are split.
    for (int i = 0; i < 10; ++i) {
        const std::int64_t id = handshake("few-" + std::to_string(i));
        sendProgress(id, R"([{"stepName":"L001","stepCount":1,"stepDuration":20,"status":1}])");
    }
    const auto groups = getJson("/dashboard/api/abtest?gameId=7");
    ASSERT_EQ(groups.size(), 2u);
    const auto& step = groups[1].at("steps")[0];
    EXPECT_TRUE(step.at("difference").is_null());
    EXPECT_TRUE(step.at("pValue").is_null());
    EXPECT_NE(step.at("note").get<std::string>().find("30 players"), std::string::npos) << step;
    EXPECT_NE(get("/dashboard?gameId=7")->body.find("too few players yet"), std::string::npos);
}

TEST_P(DashboardTrust, SessionAndRevenueFiguresCoverTheRange) {
    constexpr std::int64_t kDay = 86'400'000;
    // Day 0: a plays 10 s and 20 s, b 30 s, and a pays twice; day 1: a plays 100 s, b pays.
    const std::int64_t a = handshake("a"), b = handshake("b");
    send("/updateSession", a, {{"duration", "10"}});
    send("/updateSession", a, {{"duration", "20"}});
    send("/updateSession", b, {{"duration", "30"}});
    send("/payment", a, {{"price", "4.990"}, {"currency", "EUR"}});
    send("/payment", a, {{"price", "0.010"}, {"currency", "EUR"}});
    advanceClock(kDay);
    send("/updateSession", a, {{"duration", "100"}});
    // A spreadsheet reads a leading = as the start of a formula, which the CSV check at the end
    // builds on. Here b pays without a session on day 1.
    send("/payment", b, {{"price", "1.5"}, {"currency", "=USD"}});

    const auto first = getJson("/dashboard/api/sessions?gameId=7&from=2025-12-25&to=2025-12-25");
    // Three sessions over the player-days of a and b give 3/2 = 1.5. Of 10, 20 and 30 s the middle
    // one is 20.
    EXPECT_EQ(first.at("sessions"), 3);
    EXPECT_EQ(first.at("playerDays"), 2);
    EXPECT_DOUBLE_EQ(first.at("sessionsPerPlayerPerDay").get<double>(), 1.5);
    EXPECT_EQ(first.at("medianSeconds"), 20);
    // The p90 is a duration that occurred, not an interpolation, which would give 28: 0.9 × 3 =
    // 2.7 rounds up to the third value, and for both days 0.9 × 4 = 3.6 rounds up to the fourth,
    // 100.
    EXPECT_EQ(first.at("p90Seconds"), 30);
    const auto both = getJson("/dashboard/api/sessions?gameId=7&from=2025-12-25&to=2025-12-26");
    EXPECT_EQ(both.at("sessions"), 4);
    // Player a on both days and b on day 0; b's payment on day 1 doesn't make a player-day for
    // sessions.
    EXPECT_EQ(both.at("playerDays"), 3);
    EXPECT_EQ(both.at("p90Seconds"), 100);

    // Day 0: 2 active players, 2 players seen; EUR 5.000 from one payer.
    const auto revenue = getJson("/dashboard/api/revenue?gameId=7&from=2025-12-25&to=2025-12-25");
    EXPECT_EQ(revenue.at("players"), 2);
    EXPECT_EQ(revenue.at("activePlayerDays"), 2);
    ASSERT_EQ(revenue.at("currencies").size(), 1u) << revenue;
    const auto& eur = revenue.at("currencies")[0];
    EXPECT_EQ(eur.at("currency"), "EUR");
    // The sum of 4.990 and 0.010 is answered as text and keeps its three decimals, so neither a
    // rounding error nor a dropped zero would pass.
    EXPECT_EQ(eur.at("total"), "5.000") << "exact decimals";
    EXPECT_EQ(eur.at("payments"), 2);
    EXPECT_EQ(eur.at("payers"), 1);
    EXPECT_DOUBLE_EQ(eur.at("payerConversion").get<double>(), 0.5);
    EXPECT_EQ(eur.at("revenuePerActivePlayerDay"), "2.5000");
    const auto csv = get("/dashboard/api/revenue.csv?gameId=7&from=2025-12-26&to=2025-12-26");
    ASSERT_TRUE(csv);
    // The currency gets an apostrophe in front and quotes around it, so a spreadsheet shows it as
    // text. Then follow the total, one payment and one payer.
    EXPECT_NE(csv->body.find("\"'=USD\",1.5,1,1,"), std::string::npos) << "no formula: " << csv->body;
    EXPECT_EQ(csv->body.find("EUR"), std::string::npos) << "day 0's payments are not day 1's";
}

TEST_P(DashboardTrust, TheFunnelFiltersByClientVersionAndPlatform) {
    const struct {
        const char* device;
        const char* version;
        const char* platform;
        const char* step;
    } players[] = {{"a", "1.12", "0", "L001"}, {"b", "1.13", "0", "L002"}, {"c", "1.13", "1", "L003"}};
    for (const auto& p : players) {
        const std::int64_t id =
            handshakeAs(p.device, {{"clientVersion", p.version}, {"platform", p.platform}});
        // The first raw string ends with the opening quote of the step name and the second starts
        // with its closing quote, so the name is put in as it is and must hold no quote or
        // backslash.
        sendProgress(id, std::string(R"([{"stepName":")") + p.step +
                             R"(","stepCount":1,"stepDuration":9,"status":1}])");
    }
    // A filter left out lets everything through, and two filters must both hold: 1.13 keeps b and
    // c, and platform 1 then leaves c. A version nobody has is a valid question with an empty
    // answer.
    const struct {
        const char* query;
        std::vector<std::string> steps;
    } cases[] = {
        {"", {"L001", "L002", "L003"}},    {"&clientVersion=1.13", {"L002", "L003"}},
        {"&platform=0", {"L001", "L002"}}, {"&clientVersion=1.13&platform=1", {"L003"}},
        {"&clientVersion=2.0", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> steps;
        for (const auto& s : getJson(std::string("/dashboard/api/funnel?gameId=7") + c.query)) {
            steps.push_back(s.at("stepName"));
        }
        EXPECT_EQ(steps, c.steps) << c.query;
        const auto page = get(std::string("/dashboard?gameId=7") + c.query);
        ASSERT_TRUE(page);
        // Cuts the page at the funnel, so a step name further up can't count as a row. Without
        // that id find gives npos and substr throws, which fails the test.
        const std::string table = page->body.substr(page->body.find("id=\"funnel\""));
        for (const auto& p : players) {
            const bool expected = std::find(c.steps.begin(), c.steps.end(), p.step) != c.steps.end();
            EXPECT_EQ(table.find(std::string(">") + p.step + "<") != std::string::npos, expected)
                << c.query << " " << p.step;
        }
    }
    EXPECT_NE(get("/dashboard?gameId=7&clientVersion=2.0")->body.find("no data yet"), std::string::npos);
}

TEST_P(DashboardTrust, PlayersAreFoundByIdOrDeviceTextAndPaged) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 55; ++i) {
        // One model holds _ and %, both wildcards in SQL's LIKE, so a search that took them as
        // such would find too much: _ would match all 55 players and fill the page instead of
        // finding 1, and Odd%Phone would find this model.
        ids.push_back(handshake("dev-" + std::to_string(i), i == 7 ? "Odd_Phone 100%" : "Pixel 7"));
        advanceClock(1000);  // the latest seen come first
    }
    const struct {
        std::string query;
        std::size_t found;
    } cases[] = {
        {"", 50},                                  // the first page of 55
        {"Odd_Phone", 1},                          // model text
        {"100%", 1},                               // % is a character, not a wildcard
        {"Odd%Phone", 0}, {"_", 1}, {"dev-5", 6},  // dev-5 and dev-50..54
    };
    for (const auto& c : cases) {
        const auto found =
            getJson("/dashboard/api/players?gameId=7&q=" + httplib::detail::encode_query_param(c.query));
        EXPECT_EQ(found.size(), c.found) << c.query;
    }
    // An id finds its player first, before devices whose text holds the same digits.
    const auto byId = getJson("/dashboard/api/players?gameId=7&q=" + std::to_string(ids[20]));
    ASSERT_FALSE(byId.empty());
    EXPECT_EQ(byId[0].at("id"), ids[20]);
    const auto second = getJson("/dashboard/api/players?gameId=7&page=2");
    ASSERT_EQ(second.size(), 5u);
    EXPECT_EQ(second.back().at("id"), ids.front()) << "the first seen last";
    const auto pageOne = get("/dashboard/players?gameId=7");
    ASSERT_TRUE(pageOne);
    EXPECT_NE(pageOne->body.find("id=\"next\""), std::string::npos);
    const auto none = get("/dashboard/players?gameId=7&q=nobody");
    EXPECT_NE(none->body.find("no data yet"), std::string::npos);
}

TEST_P(DashboardTrust, APlayersPageShowsStepsSessionsAndPaymentsInTimeOrder) {
    const std::int64_t a = handshake("a"), other = handshake("b");
    sendProgress(a, R"([{"stepName":"L001","stepCount":1,"stepDuration":20,"status":1}])");
    // A second between the events gives them different times, so only one order is right.
    advanceClock(1000);
    send("/updateSession", a, {{"duration", "61"}});
    advanceClock(1000);
    send("/payment", a, {{"price", "4.990"}, {"currency", "EUR"}});
    advanceClock(1000);
    sendProgress(a, R"([{"stepName":"L002","stepCount":1,"stepDuration":9,"status":0}])");
    sendProgress(other, R"([{"stepName":"L009","stepCount":1,"stepDuration":9,"status":1}])");

    const auto answer = getJson("/dashboard/api/players/" + std::to_string(a) + "?gameId=7");
    std::vector<std::string> kinds;
    std::int64_t previous = 0;
    for (const auto& e : answer.at("events")) {
        // A session has no name, which leaves nothing after its colon; a payment's name is its
        // currency.
        kinds.push_back(e.at("kind").get<std::string>() + ":" + e.at("name").get<std::string>());
        EXPECT_GE(e.at("at").get<std::int64_t>(), previous);
        previous = e.at("at");
    }
    const std::vector<std::string> expected = {"step:L001", "session:", "payment:EUR", "step:L002"};
    EXPECT_EQ(kinds, expected);
    const auto page = get("/dashboard/player?gameId=7&id=" + std::to_string(a));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // Gives the offset of the first place a text occurs, so comparing offsets checks the order
    // shown on the page. 61 s and 4.990 stand for the session and the payment.
    const auto at = [&](const char* text) { return page->body.find(text); };
    ASSERT_NE(at("L001"), std::string::npos);
    EXPECT_LT(at("L001"), at("61 s"));
    EXPECT_LT(at("61 s"), at("4.990"));
    EXPECT_LT(at("4.990"), at("L002"));
    EXPECT_EQ(at("L009"), std::string::npos) << "another player's step";
    EXPECT_EQ(get("/dashboard/player?gameId=8&id=" + std::to_string(a))->status, 404) << "not game 8's";
}

TEST_P(DashboardTrust, TheSettingsFormTakesTypedFieldsANoteAndSaysWhoAndWhat) {
    const auto session = login();
    // Sends the cookie together with the csrf value of the same session. The fields go in as they
    // are, so callers must write them form-encoded, as in faster+levels for a space.
    const auto post = [&](const std::string& fields) {
        return client()->Post("/dashboard/settings", {{"Cookie", session.cookie}},
                              "csrf=" + session.csrf + "&gameId=7&form=fields&" + fields,
                              "application/x-www-form-urlencoded");
    };
    const auto page = client()->Get("/dashboard/settings?gameId=7", {{"Cookie", session.cookie}});
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("name=\"value.levelTimeLimit\" value=\"90\""), std::string::npos)
        << "a field per key, typed by its value";

    // A number that is none changes nothing.
    const auto bad = post("value.levelTimeLimit=abc&type.levelTimeLimit=number");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    EXPECT_NE(bad->body.find("levelTimeLimit"), std::string::npos);
    EXPECT_TRUE(dashboardStore().settingsHistory(kGameId).empty());

    // One request with three changes: a new number, a removal and a new key. The removed key still
    // sends its value and type, so remove must win over value.
    const auto saved = post(
        "value.levelTimeLimit=120&type.levelTimeLimit=number&value.idfaAuthorizationEnabled=true&"
        "type.idfaAuthorizationEnabled=bool&remove.idfaAuthorizationEnabled=1&newKey=speed&newType=text&"
        "newValue=15&note=faster+levels");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->status, 303) << saved->body;
    const auto answered = remoteSettingsAnswered("d1");
    // The type sent along decides the JSON value: 120 as number becomes a number, while 15 as text
    // stays "15".
    EXPECT_EQ(answered.at("levelTimeLimit"), 120);
    EXPECT_EQ(answered.at("speed"), "15");
    EXPECT_FALSE(answered.contains("idfaAuthorizationEnabled"));

    const auto history = getJson("/dashboard/api/games/7/settings").at("history");
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].at("note"), "faster levels");
    EXPECT_EQ(history[0].at("changedBy"), dashboard::kDefaultTokenName);
    EXPECT_FALSE(handshakeAnswer("d1").dump().find("faster levels") != std::string::npos)
        << "the note is not part of any answer";
    ASSERT_EQ(put(kGameId, R"({"qualitySetting":3,"note":"by script"})")->status, 200);
    const auto after = client()->Get("/dashboard/settings?gameId=7", {{"Cookie", session.cookie}});
    ASSERT_TRUE(after);
    // A version is compared with the one before, and the first with the settings from the config,
    // hence 90 on the left. Text is shown in quotes, escaped for HTML, so "15" can be told from
    // 15.
    for (const char* shown : {"faster levels", "by script", "settings.levelTimeLimit: 90 \u2192 120",
                              "settings.speed: (none) \u2192 &quot;15&quot;", "qualitySetting: 6 \u2192 3",
                              "settings.idfaAuthorizationEnabled: true \u2192 (removed)"}) {
        EXPECT_NE(after->body.find(shown), std::string::npos) << shown;
    }
}

TEST_P(DashboardTrust, AGameIdThatIsNoNumberIsAClearError) {
    // A parser that stops at the first odd character would take 7x as game 7, so the whole text
    // must be a number. Pages, API and CSV are all tried, as they must refuse alike.
    const char* paths[] = {"/dashboard?gameId=abc",
                           "/dashboard/players?gameId=abc",
                           "/dashboard/settings?gameId=abc",
                           "/dashboard/api/funnel?gameId=abc",
                           "/dashboard/api/overview?gameId=-1",
                           "/dashboard/api/funnel.csv?gameId=7x"};
    for (const char* path : paths) {
        const auto res = get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 400) << path;
        EXPECT_NE(res->body.find("gameId"), std::string::npos) << path << ": " << res->body;
    }
    // named is a text the answer must hold, so the reason is checked and not just the status.
    // Month 13 is no date, the third range ends a day before it starts, and 1970 to 2025 exceeds
    // the allowed length.
    const struct {
        const char* path;
        const char* named;
    } badRanges[] = {
        {"/dashboard/api/overview?gameId=7&from=2025-13-01", "from"},
        {"/dashboard/api/active?gameId=7&to=yesterday", "to"},
        {"/dashboard?gameId=7&from=2025-12-25&to=2025-12-24", "before it starts"},
        {"/dashboard/api/retention?gameId=7&from=1970-01-01&to=2025-12-25", "longer than"},
    };
    for (const auto& bad : badRanges) {
        const auto res = get(bad.path);
        ASSERT_TRUE(res) << bad.path;
        EXPECT_EQ(res->status, 400) << bad.path;
        EXPECT_NE(res->body.find(bad.named), std::string::npos) << bad.path << ": " << res->body;
    }
    // A well-formed id of a game that isn't configured is a 404, kept apart from the 400 for an
    // unreadable one.
    const auto unknown = get("/dashboard/api/funnel?gameId=99");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
}

TEST_P(DashboardTrust, SettingsVersionsAreNumberedPerGame) {
    ASSERT_EQ(put(kGameId, R"({"qualitySetting":3})")->status, 200);
    ASSERT_EQ(put(kGameId, R"({"qualitySetting":4})")->status, 200);
    const auto other = put(kOtherGame, R"({"qualitySetting":8})");
    ASSERT_TRUE(other);
    ASSERT_EQ(other->status, 200) << other->body;
    EXPECT_EQ(nlohmann::json::parse(other->body).at("version"), 1) << "game 8's first version";
    const auto third = put(kGameId, R"({"qualitySetting":5})");
    EXPECT_EQ(nlohmann::json::parse(third->body).at("version"), 3);

    const auto history = getJson("/dashboard/api/games/7/settings").at("history");
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0].at("version"), 3);
    EXPECT_EQ(history[2].at("version"), 1);
    // Version 1 of game 8 is its own, not game 7's first.
    const auto restore =
        client()->Post("/dashboard/api/games/8/settings/restore/1", bearer(), "", "application/json");
    ASSERT_TRUE(restore);
    EXPECT_EQ(restore->status, 200) << restore->body;
    // Restoring adds a version with the old content instead of going back to number 1, so the
    // history only grows.
    EXPECT_EQ(nlohmann::json::parse(restore->body).at("version"), 2);
    const auto eight = getJson("/dashboard/api/games/8/settings");
    // 8 is the value of game 8's version 1; version 1 of game 7 would have brought 3.
    EXPECT_EQ(eight.at("current").at("qualitySetting"), 8);
    EXPECT_EQ(eight.at("history")[0].at("restoredFrom"), 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, DashboardTrust, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) {
                             // GoogleTest appends this name to the test's, so it must be unique
                             // and hold only letters, digits and underscores.
                             return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

}  // namespace
}  // namespace tracker::test
