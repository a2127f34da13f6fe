// The studio's loop in a real browser: three headless levels are played against a tracker
// with its dashboard; headless Chromium logs in, reads the funnel and sees its chart,
// changes a remote setting in the page's form, and the next headless launch receives it.
// Then many headless runs, each as its own device, fill both groups of an A/B test, and
// every page's figures are checked against the database.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tests/support/tls_server.hpp"
#include "tests/support/webdriver.hpp"
#include "tracker/config/config.hpp"
#include "tracker/dashboard/ab_test.hpp"
#include "tracker/dashboard/dashboard.hpp"
#include "tracker/dashboard/pages.hpp"
#include "tracker/dashboard/sqlite_dashboard_store.hpp"
#include "tracker/service/server.hpp"
#include "tracker/store/store.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/file_contents.hpp"
#include "tests/support/headless_game.hpp"

namespace {

// The fixture runs a tracker with its dashboard inside the test process on a temporary database,
// and the tests drive both ends of it. play() launches the game as a separate program that reports
// over HTTPS, the browser reads the pages from the same server, and count() or the store supplies
// the expected figures from the stored rows. Games have to be played before the page that shows
// them is opened, and every dashboard page needs the login first. Because the expected values are
// worked out here from the rows, an error in the dashboard's own queries shows up as a difference.
constexpr std::int32_t kGameId = 5;
// The page addresses and several SQL texts below spell out 5 and 6, so a changed id has to be
// changed there as well.
constexpr std::int32_t kOtherGame = 6;
constexpr const char* kSecret = "dashboard-browser-key";
constexpr const char* kAdminToken = "browser-admin-token";

using testsupport::readFile;

// The value the game keeps under `key` in its preference store, or "".
std::string storedPreference(const std::filesystem::path& dataDir, const std::string& key) {
    // Both SQLite handles start null because closing or finalizing null does nothing, so the
    // clean-up calls need no checks of their own.
    sqlite3* db = nullptr;
    std::string value;
    // Read-only mode without the create flag makes a missing file an error instead of a new empty
    // database, and the caller then gets "".
    if (sqlite3_open_v2((dataDir / "prefs.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1", -1, &stmt, nullptr) ==
            SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            // The column pointer is null when the stored value is NULL, and building a std::string
            // from null is undefined, so it is tested first.
            if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0)) {
                value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            }
        }
        sqlite3_finalize(stmt);
    }
    // This stands outside the success branch because a failed open can still hand back a handle
    // that has to be closed.
    sqlite3_close(db);
    return value;
}

class DashboardInBrowser : public ::testing::Test {
protected:
    // The tracker's store is opened first and the dashboard's store then opens the same database
    // file. A failed ASSERT here keeps the test body from running, but GoogleTest still calls
    // TearDown.
    void SetUp() override {
        std::string error;
        store = tracker::Store::open(dir.path() / "tracker", tracker::Store::Mode::ReadWrite, &error);
        ASSERT_TRUE(store) << error;
        dashboardStore = tracker::dashboard::SqliteDashboardStore::open(
            dir.path() / "tracker" / tracker::Store::kFileName, &error);
        ASSERT_TRUE(dashboardStore) << error;
        tracker::TrackerConfig config;
        // Both games share one secret, so the single key file written below serves play() for
        // either id.
        config.games.push_back(tracker::defaultGame(kGameId, tracker::SecretKey(kSecret)));
        config.games.push_back(tracker::defaultGame(kOtherGame, tracker::SecretKey(kSecret)));
        dashboard = std::make_unique<tracker::dashboard::Dashboard>(
            *tracker::dashboard::AdminToken::fromText(kAdminToken), config, *dashboardStore);
        tracker::ServerOptions options;
        options.certDir = dir.path() / "tracker" / "certs";
        options.log = [](std::string_view) {};
        // The server gets a plain pointer and does not own the dashboard, which therefore has to
        // outlive it.
        options.dashboard = dashboard.get();
        server = std::make_unique<tracker::Server>(config, *store, options);
        ASSERT_TRUE(server->start(&error)) << error;
        keyFile = dir.write("secret-key", std::string(kSecret) + "\n");
        ::chmod(keyFile.c_str(), 0600);
    }
    void TearDown() override {
        // The server is null when SetUp stopped before creating it.
        if (server) server->stop();
    }

    // The port is asked of the running server, so this is of use only after start() has succeeded.
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(server->port()); }

    // Runs the game headless with its autopilot, as the device of `dataDir`; its output.
    // `deviceId` "" plays as the machine's own device.
    std::string play(int levels, const std::string& dataDir = "game", std::int32_t gameId = kGameId,
                     const std::string& deviceId = "") {
        // Each run writes to this same file; runs follow one another, and the output is read
        // before the next one begins.
        const std::filesystem::path out = dir.path() / "game-out.txt";
        testsupport::HeadlessGame game;
        // The directory is what makes two runs the same installation: a repeated name finds the
        // preferences of the earlier run, a new name starts without any.
        game.dataDir = dir.path() / dataDir;
        game.trackerUrl = server->baseUrl();
        game.caFile = server->caFile();
        game.gameId = gameId;
        game.keyFile = keyFile;
        game.levels = levels;
        game.deviceId = deviceId;
        // This is a wait status, not an exit code. WIFEXITED has to hold before WEXITSTATUS means
        // anything, so a game killed by a signal fails the check too. The check is an EXPECT
        // because ASSERT cannot be used in a function that returns a value.
        const int raw = testsupport::runToEnd(game, out);
        const std::string output = readFile(out);
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << output;
        return output;
    }

    // One number the database holds, counted here with plain SQL.
    std::int64_t count(const std::string& sql) const {
        sqlite3* db = nullptr;
        // The result stays -1 when the file does not open, the SQL does not compile or no row
        // comes back. No real count is negative, so such a failure cannot pass for an empty table.
        std::int64_t n = -1;
        const auto file = dir.path() / "tracker" / tracker::Store::kFileName;
        // This is a connection of its own beside the tracker's, so it sees what has been
        // committed.
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
                sqlite3_step(stmt) == SQLITE_ROW) {
                n = sqlite3_column_int64(stmt, 0);
            }
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
        return n;
    }

    // Logs the browser in with the admin token.
    void logIn(testsupport::Browser& browser) {
        // A failed ASSERT in this helper leaves only the helper; the calling test goes on to its
        // own waits.
        ASSERT_TRUE(browser.open(origin() + "/dashboard/login")) << browser.lastError();
        const auto token = browser.findOne("input[name=token]");
        const auto login = browser.findOne("#login");
        ASSERT_TRUE(token && login);
        ASSERT_TRUE(browser.type(*token, kAdminToken)) << browser.lastError();
        ASSERT_TRUE(browser.click(*login)) << browser.lastError();
        // Waiting for the navigation bar lets the login finish before the test opens another
        // address, which could otherwise cut the form's request short.
        ASSERT_TRUE(browser.waitFor("nav")) << "the login did not lead to a page of the dashboard";
    }

    // The cells of each row of a table, as the browser shows them.
    static std::vector<std::vector<std::string>> cellsOf(testsupport::Browser& browser,
                                                         const std::string& table) {
        std::vector<std::vector<std::string>> rows;
        // Only body rows are taken, so header cells never shift the row numbers the tests use.
        for (const std::string& row : browser.find(table + " tbody tr")) {
            std::vector<std::string> cells;
            // The row's text is split at white space, not at cell borders, so a cell of several
            // words takes several places. A cell "too few players yet" gives four entries, and the
            // tests compare just its first word, "too".
            std::istringstream words(browser.text(row));
            for (std::string word; words >> word;) cells.push_back(word);
            rows.push_back(std::move(cells));
        }
        return rows;
    }

    // Members are destroyed in reverse order: the server goes before the dashboard and the stores
    // it uses, and the directory goes last, after everything that has files open in it.
    testsupport::TempDir dir;
    std::unique_ptr<tracker::Store> store;
    std::unique_ptr<tracker::dashboard::SqliteDashboardStore> dashboardStore;
    std::unique_ptr<tracker::dashboard::Dashboard> dashboard;
    std::unique_ptr<tracker::Server> server;
    std::filesystem::path keyFile;
};

TEST_F(DashboardInBrowser, LoginFunnelChartAndASettingThatTheNextLaunchReceives) {
    // This run also creates the data directory "game", which the last part of the test launches
    // again.
    play(3);

    std::string error;
    auto browser = testsupport::Browser::start(dir.path() / "chromium-profile", &error);
    ASSERT_TRUE(browser) << error;

    // The new profile has no session yet, so asking for a page of the dashboard has to end at the
    // login form.
    ASSERT_TRUE(browser->open(origin() + "/dashboard?gameId=5")) << browser->lastError();
    EXPECT_NE(browser->currentUrl().find("/dashboard/login"), std::string::npos) << "strangers log in first";
    const auto token = browser->findOne("input[name=token]");
    const auto login = browser->findOne("#login");
    ASSERT_TRUE(token && login);
    ASSERT_TRUE(browser->type(*token, kAdminToken)) << browser->lastError();
    ASSERT_TRUE(browser->click(*login)) << browser->lastError();
    ASSERT_TRUE(browser->waitFor("nav")) << "the login did not lead to a page of the dashboard";
    // The login decides for itself which page comes next, so the game's overview is opened
    // explicitly.
    ASSERT_TRUE(browser->open(origin() + "/dashboard?gameId=5")) << browser->lastError();
    ASSERT_TRUE(browser->waitFor("#funnel"));

    // The funnel as the database has it, counted here from the stored rows.
    std::map<std::string, std::pair<std::set<std::int64_t>, std::int64_t>> expected;
    // The rows are not filtered by game, which is enough here because only one game has been
    // played.
    for (const tracker::ProgressRow& row : store->progressSteps()) {
        auto& [players, completions] = expected[row.step.stepName];
        // A player counts once per step whatever the row's status, while completions add up the
        // counts of rows with status 1. One player with a row of status 0 and a row of status 1
        // and count 1 gives 1 player and 1 completion.
        players.insert(row.playerId);
        if (row.step.status == 1) completions += row.step.stepCount;
    }
    ASSERT_EQ(expected.size(), 4u) << "GameStart and three levels";
    const auto rows = browser->find("#funnel tbody tr");
    // The sizes have to match first: the loop looks only at rows the page shows and would not
    // notice a missing step.
    ASSERT_EQ(rows.size(), expected.size());
    std::vector<std::string> order;
    for (const std::string& row : rows) {
        std::istringstream cells(browser->text(row));
        std::string step;
        // A row that ends early leaves the missing number at -1, which equals no expected figure.
        std::int64_t players = -1, completions = -1;
        cells >> step >> players >> completions;
        order.push_back(step);
        // This has to come before the lookups below, because operator[] would add an empty entry
        // for an unknown step.
        ASSERT_EQ(expected.count(step), 1u) << step;
        EXPECT_EQ(players, static_cast<std::int64_t>(expected[step].first.size())) << step;
        EXPECT_EQ(completions, expected[step].second) << step;
    }
    // The map is sorted by name and says nothing about the page's order, so the order of the rows
    // is checked separately.
    EXPECT_EQ(order, (std::vector<std::string>{"GameStart", "L001", "L002", "L003"}));

    const auto chart = browser->findOne("#funnel-chart svg");
    ASSERT_TRUE(chart);
    const auto image = testsupport::decodePng(browser->screenshot(*chart));
    ASSERT_TRUE(image);
    ASSERT_GT(image->width, 100);
    std::size_t bluePixels = 0;
    // The image holds four bytes per pixel, red, green, blue and alpha; testing i + 3 keeps the
    // last read inside the buffer.
    for (std::size_t i = 0; i + 3 < image->rgba.size(); i += 4) {
        const unsigned char r = image->rgba[i], g = image->rgba[i + 1], b = image->rgba[i + 2];
        // The colour is 47, 126, 216 in decimal. The ranges around it also accept pixels slightly
        // changed by smoothing at the edges, but not white, grey or black.
        if (b > 150 && r < 100 && g > 90 && g < 160) ++bluePixels;  // the bars' #2f7ed8
    }
    EXPECT_GT(bluePixels, 1000u) << "the chart's bars were drawn";

    // SKYDIVE_SCREENSHOT_DIR keeps what the browser showed, for a person to look at.
    const char* keep = std::getenv("SKYDIVE_SCREENSHOT_DIR");
    // Without the variable nothing is written and the checks are the same.
    if (keep != nullptr)
        std::ofstream(std::filesystem::path(keep) / "dashboard-overview.png") << browser->screenshot();
    ASSERT_TRUE(browser->open(origin() + "/dashboard/settings?gameId=5")) << browser->lastError();
    const auto change = browser->waitFor("#change");
    const auto save = browser->findOne("#save");
    ASSERT_TRUE(change && save);
    // Typing adds to what a field already holds, so it is emptied first to make the typed JSON the
    // whole change.
    ASSERT_TRUE(browser->clear(*change)) << browser->lastError();
    ASSERT_TRUE(browser->type(*change, R"({"settings":{"idfaAuthorizationInterval":9}})"))
        << browser->lastError();
    ASSERT_TRUE(browser->click(*save)) << browser->lastError();
    // The message is awaited before the game is launched again, so the new version is stored by
    // then.
    const auto message = browser->waitFor("#message");
    ASSERT_TRUE(message);
    EXPECT_NE(browser->text(*message).find("saved as version"), std::string::npos) << browser->text(*message);

    if (keep != nullptr)
        std::ofstream(std::filesystem::path(keep) / "dashboard-settings.png") << browser->screenshot();
    const std::filesystem::path gameData = dir.path() / "game";
    // Looking before the launch shows that the value found afterwards came with that launch.
    EXPECT_EQ(storedPreference(gameData, "settings").find("\"idfaAuthorizationInterval\":9"),
              std::string::npos);
    // The same data directory and the default device make this the next launch of the earlier
    // installation.
    play(1);
    EXPECT_NE(storedPreference(gameData, "settings").find("\"idfaAuthorizationInterval\":9"),
              std::string::npos)
        << storedPreference(gameData, "settings");
}

TEST_F(DashboardInBrowser, EveryPageShowsWhatTheDatabaseHoldsForTwoGamesAndAnAbTest) {
    // Game 5 runs an A/B test of two groups and is played by kAbPlayers devices, each its own
    // data directory and --device-id. The tracker numbers players in the order they come and
    // the group follows from the number (odd: group 2, by the formula below), so both groups
    // fill; two in three of group 1 play two levels, one in three of group 2, so L002's
    // completion differs. Game 6 is played once.
    constexpr int kAbPlayers = 64;
    // The test is switched on before the first launch, directly on the dashboard object, since the
    // form is covered by the other test. Its id 4 and its 2 groups appear again in inGroup()
    // below.
    ASSERT_TRUE(dashboard->changeSettings(kGameId, R"({"abTestId":4,"abTestGroups":2})").ok);
    for (int k = 0; k < kAbPlayers; ++k) {
        // The pattern repeats every six devices as 2, 2, 1, 2, 1, 1 levels. With players numbered
        // from 1, even k falls in group 2 and odd k in group 1. Of 32 devices each, 22 of group 1
        // and 11 of group 2 then play the second level.
        const int levels = k % 3 == 0 || (k % 2 == 1 && k % 3 == 1) ? 2 : 1;
        play(levels, "device-" + std::to_string(k), kGameId, "ab-player-" + std::to_string(k));
    }
    play(1, "device-other", kOtherGame, "other-game-player");
    // The fragment starts at FROM so that the same condition serves both COUNT(*) and MIN(id).
    const std::string game = " FROM players WHERE game_id = " + std::to_string(kGameId);
    const std::int64_t players = count("SELECT COUNT(*)" + game);
    ASSERT_EQ(players, kAbPlayers) << "one player per device";
    ASSERT_EQ(count("SELECT COUNT(*) FROM players WHERE game_id = 6"), 1);

    std::string error;
    auto browser = testsupport::Browser::start(dir.path() / "chromium-profile", &error);
    ASSERT_TRUE(browser) << error;
    logIn(*browser);
    ASSERT_TRUE(browser->open(origin() + "/dashboard?gameId=5")) << browser->lastError();
    ASSERT_TRUE(browser->waitFor("#active"));
    EXPECT_TRUE(browser->findOne("a[href='/dashboard?gameId=6']")) << "a switch to the other game";
    const auto card = browser->findOne("#players b");
    ASSERT_TRUE(card);
    EXPECT_EQ(browser->text(*card), std::to_string(players));

    // Active players: today's row, counted from the stored requests.
    const std::string today = "CAST(strftime('%s', 'now') AS INTEGER) / 86400";
    const auto active = cellsOf(*browser, "#active");
    ASSERT_FALSE(active.empty());
    // The number of words is checked before the row is indexed, here and for the tables below.
    ASSERT_GE(active.back().size(), 3u);
    // The last row is today's. Request times are in milliseconds and strftime gives seconds, so
    // dividing by 86400000 and by 86400 puts both on the same UTC day number: 1700000000 seconds
    // and 1700000000000 milliseconds both give day 19675.
    EXPECT_EQ(active.back()[1],
              std::to_string(count("SELECT COUNT(DISTINCT player_id) FROM requests WHERE game_id = 5 "
                                   "AND received_at / 86400000 = " +
                                   today)));
    // Greater than today - 30 means 30 days with today included: on day 100 it takes days 71 to
    // 100.
    EXPECT_EQ(active.back()[2],
              std::to_string(count("SELECT COUNT(DISTINCT player_id) FROM requests WHERE game_id = 5 "
                                   "AND received_at / 86400000 > " +
                                   today + " - 30")));

    // Retention: today's installs, whose day 1 has not come.
    const auto retention = cellsOf(*browser, "#retention");
    // All devices were first seen in this run, so there is a single install day.
    ASSERT_EQ(retention.size(), 1u);
    EXPECT_EQ(retention[0][1], std::to_string(count("SELECT COUNT(*)" + game)));
    EXPECT_EQ(retention[0][2], "not");

    // Retention by install week: this week's installs, whose day 1 has not come either.
    const auto byWeek = browser->findOne("#retention-by-week");
    ASSERT_TRUE(byWeek);
    ASSERT_TRUE(browser->click(*byWeek)) << browser->lastError();
    // The class on the table tells that the weekly view is in place; reading sooner could still
    // return the daily rows.
    ASSERT_TRUE(browser->waitFor("#retention.by-week"));
    const auto weeks = cellsOf(*browser, "#retention");
    ASSERT_EQ(weeks.size(), 1u);
    ASSERT_GE(weeks[0].size(), 4u);
    char isoWeek[16];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // %G is the year that belongs to the ISO week %V, and it can differ from the calendar year: 30
    // December 2024 lies in 2025-W01.
    std::strftime(isoWeek, sizeof isoWeek, "%G-W%V", &utc);
    EXPECT_EQ(weeks[0][0], isoWeek);
    // The player count is the third word here and the second in the daily table, so the cells
    // after it move by one as well.
    EXPECT_EQ(weeks[0][2], std::to_string(count("SELECT COUNT(*)" + game)));
    EXPECT_EQ(weeks[0][3], "not");
    ASSERT_TRUE(browser->open(origin() + "/dashboard?gameId=5")) << browser->lastError();
    ASSERT_TRUE(browser->waitFor("#abtest"));

    // The A/B test: each group's players, completions and completion per step from the rows;
    // against group 1 the difference, its 95 % interval (unpooled standard error) and the
    // two-sided p-value (pooled), computed here from those counts.
    const auto ab = cellsOf(*browser, "#abtest");
    std::set<std::string> groups;
    for (const auto& row : ab) groups.insert(row.empty() ? "" : row[0]);
    EXPECT_EQ(groups, (std::set<std::string>{"1", "2"})) << "both groups";
    const auto inGroup = [](int group) {
        // 7919 is odd and 4 * 104729 is even, so the group is simply id % 2 + 1. Player 1 gives
        // 426835, odd, hence group 2; player 2 gives 434754, even, hence group 1. The text needs
        // the players table under the alias p.
        return "((p.id * 7919 + 4 * 104729) % 2) + 1 = " + std::to_string(group);
    };
    const auto completers = [&](int group, const std::string& step) {
        // Players are counted once however often they completed the step, unlike the funnel's
        // completions, which add up every count.
        return count(
            "SELECT COUNT(DISTINCT g.player_id) FROM progress g JOIN players p ON p.id = g.player_id "
            "WHERE p.game_id = 5 AND g.status = 1 AND g.step_name = '" +
            step + "' AND " + inGroup(group));
    };
    const std::int64_t n1 = count("SELECT COUNT(*) FROM players p WHERE p.game_id = 5 AND " + inGroup(1));
    const std::int64_t n2 = count("SELECT COUNT(*) FROM players p WHERE p.game_id = 5 AND " + inGroup(2));
    ASSERT_GE(std::min(n1, n2), tracker::dashboard::kAbMinPlayers) << "both groups can be compared";
    int compared = 0;
    for (const auto& row : ab) {
        ASSERT_GE(row.size(), 6u);
        const int group = std::stoi(row[0]);
        const std::string& step = row[2];
        SCOPED_TRACE("group " + row[0] + " " + step);
        const std::int64_t n = group == 1 ? n1 : n2;
        const std::int64_t done = completers(group, step);
        EXPECT_EQ(row[1], std::to_string(n));
        EXPECT_EQ(row[3], std::to_string(done));
        // The page rounds to one decimal, which can be off by 0.05; the tolerance adds a little
        // for floating point. 22 of 32 is 68.75, and either 68.7 or 68.8 is accepted.
        EXPECT_NEAR(std::stod(row[4]), 100.0 * double(done) / double(n), 0.051) << row[4];
        // Group 1 is the baseline, so its rows have nothing to be compared with.
        if (group == 1) continue;
        const std::int64_t base = completers(1, step);
        // A comparison needs enough players and enough of both outcomes. When everybody completed
        // a step, all - c is 0 and the normal approximation has no spread to work with.
        const auto enough = [](std::int64_t c, std::int64_t all) {
            return all >= tracker::dashboard::kAbMinPlayers && c >= tracker::dashboard::kAbMinOutcomes &&
                   all - c >= tracker::dashboard::kAbMinOutcomes;
        };
        if (!enough(base, n1) || !enough(done, n2)) {
            EXPECT_EQ(row[5], "too");
            continue;
        }
        ++compared;
        // "+12.3 pts +1.0 to +23.6 pts 0.0312"
        ASSERT_EQ(row.size(), 12u);
        // With 22 of 32 against 11 of 32 the shares are 0.6875 and 0.34375 and the difference is
        // -34.4 points. The interval runs from about -57.4 to -11.4, and z is about -2.75, for a
        // p-value near 0.006.
        const double p1 = double(base) / double(n1), p2 = double(done) / double(n2);
        const double difference = p2 - p1;
        const double unpooled = std::sqrt(p1 * (1 - p1) / double(n1) + p2 * (1 - p2) / double(n2));
        // The p-value assumes that both groups share one rate, so its error uses the rate of all
        // players together; the interval makes no such assumption and keeps the two rates apart.
        const double pooled = double(base + done) / double(n1 + n2);
        const double z =
            difference / std::sqrt(pooled * (1 - pooled) * (1.0 / double(n1) + 1.0 / double(n2)));
        const double normalTail = 0.5 * std::erfc(std::fabs(z) / std::sqrt(2.0));  // P(Z > |z|)
        // The places follow the sample row above: 5 is the difference, 7 and 9 the ends of the
        // interval, 11 the p-value, with the words "pts" and "to" between them. std::stod accepts
        // the leading sign.
        EXPECT_NEAR(std::stod(row[5]), 100.0 * difference, 0.051) << row[5];
        EXPECT_NEAR(std::stod(row[7]), 100.0 * (difference - 1.959964 * unpooled), 0.051) << row[7];
        EXPECT_NEAR(std::stod(row[9]), 100.0 * (difference + 1.959964 * unpooled), 0.051) << row[9];
        EXPECT_NEAR(std::stod(row[11]), 2 * normalTail, 0.000051) << row[11];
    }
    // Without this the loop could pass with every step skipped as too small to compare.
    EXPECT_GE(compared, 1) << "L002 has enough players who did and did not complete it in both groups";
    EXPECT_NE(browser->text(*browser->findOne("#abtest")).find("too few players yet"), std::string::npos)
        << "steps every player completed are not compared";

    const auto chart = browser->findOne("#active-chart svg");
    ASSERT_TRUE(chart);
    const auto image = testsupport::decodePng(browser->screenshot(*chart));
    ASSERT_TRUE(image);
    std::size_t bluePixels = 0;
    for (std::size_t i = 0; i + 3 < image->rgba.size(); i += 4) {
        const unsigned char r = image->rgba[i], g = image->rgba[i + 1], b = image->rgba[i + 2];
        if (b > 150 && r < 100 && g > 90 && g < 160) ++bluePixels;  // the bars' #2f7ed8
    }
    // The limit is lower than for the funnel, since only today has active players to draw.
    EXPECT_GT(bluePixels, 100u) << "today's active players were drawn";

    // Players: both devices, and one player's page with its steps in time order.
    ASSERT_TRUE(browser->open(origin() + "/dashboard/players?gameId=5")) << browser->lastError();
    ASSERT_TRUE(browser->waitFor("#players-table"));
    EXPECT_EQ(static_cast<std::int64_t>(cellsOf(*browser, "#players-table").size()),
              std::min<std::int64_t>(players, tracker::dashboard::kPlayersPerPage));
    ASSERT_TRUE(browser->open(origin() + "/dashboard/players?gameId=5&page=2")) << browser->lastError();
    ASSERT_TRUE(browser->waitFor("#players-table"));
    // This holds while the number of players is above one page and within two, so kAbPlayers and
    // kPlayersPerPage have to be changed with that in mind.
    EXPECT_EQ(static_cast<std::int64_t>(cellsOf(*browser, "#players-table").size()),
              players - tracker::dashboard::kPlayersPerPage)
        << "the rest on the next page";
    const std::int64_t first = count("SELECT MIN(id)" + game);
    ASSERT_TRUE(browser->open(origin() + "/dashboard/player?gameId=5&id=" + std::to_string(first)));
    ASSERT_TRUE(browser->waitFor("#player-events"));
    const auto events = cellsOf(*browser, "#player-events");
    // The page lists one row for each progress row, session and payment request of the player, so
    // the three counts add up to its length.
    EXPECT_EQ(static_cast<std::int64_t>(events.size()),
              count("SELECT COUNT(*) FROM progress WHERE player_id = " + std::to_string(first)) +
                  count("SELECT COUNT(*) FROM sessions WHERE player_id = " + std::to_string(first)) +
                  count("SELECT COUNT(*) FROM requests WHERE endpoint = '/payment' AND player_id = " +
                        std::to_string(first)));

    // The other game: its own funnel only.
    ASSERT_TRUE(browser->open(origin() + "/dashboard?gameId=6")) << browser->lastError();
    ASSERT_TRUE(browser->waitFor("#funnel"));
    // Progress rows are tied to a game through their player, hence the join. Steps of game 5
    // showing up here would make the table longer than the count.
    EXPECT_EQ(static_cast<std::int64_t>(cellsOf(*browser, "#funnel").size()),
              count("SELECT COUNT(DISTINCT g.step_name) FROM progress g JOIN players p ON p.id = g.player_id "
                    "WHERE p.game_id = 6"));

    // Settings: a field per remote setting.
    ASSERT_TRUE(browser->open(origin() + "/dashboard/settings?gameId=5")) << browser->lastError();
    ASSERT_TRUE(browser->waitFor("#settings-fields"));
    EXPECT_GT(browser->find("#settings-table tbody tr").size(), 1u);
    const char* keep = std::getenv("SKYDIVE_SCREENSHOT_DIR");
    if (keep != nullptr)
        std::ofstream(std::filesystem::path(keep) / "dashboard-settings-fields.png") << browser->screenshot();
}

}  // namespace
