// The studio's loop in a real browser: three headless levels are played against a tracker
// with its dashboard; headless Chromium logs in, reads the funnel and sees its chart,
// changes a remote setting in the page's form, and the next headless launch receives it.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tests/support/tls_server.hpp"
#include "tests/support/webdriver.hpp"
#include "tracker/config/config.hpp"
#include "tracker/dashboard/dashboard.hpp"
#include "tracker/dashboard/sqlite_dashboard_store.hpp"
#include "tracker/service/server.hpp"
#include "tracker/store/store.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/file_contents.hpp"
#include "tests/support/headless_game.hpp"

namespace {

constexpr std::int32_t kGameId = 5;
constexpr const char* kSecret = "dashboard-browser-key";
constexpr const char* kAdminToken = "browser-admin-token";

using testsupport::readFile;

// The value the game keeps under `key` in its preference store, or "".
std::string storedPreference(const std::filesystem::path& dataDir, const std::string& key) {
    sqlite3* db = nullptr;
    std::string value;
    if (sqlite3_open_v2((dataDir / "prefs.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1", -1, &stmt, nullptr) ==
            SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0)) {
                value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            }
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return value;
}

class DashboardInBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        store = tracker::Store::open(dir.path() / "tracker", tracker::Store::Mode::ReadWrite, &error);
        ASSERT_TRUE(store) << error;
        dashboardStore = tracker::dashboard::SqliteDashboardStore::open(
            dir.path() / "tracker" / tracker::Store::kFileName, &error);
        ASSERT_TRUE(dashboardStore) << error;
        tracker::TrackerConfig config;
        config.games.push_back(tracker::defaultGame(kGameId, tracker::SecretKey(kSecret)));
        dashboard = std::make_unique<tracker::dashboard::Dashboard>(
            *tracker::dashboard::AdminToken::fromText(kAdminToken), config, *dashboardStore);
        tracker::ServerOptions options;
        options.certDir = dir.path() / "tracker" / "certs";
        options.log = [](std::string_view) {};
        options.dashboard = dashboard.get();
        server = std::make_unique<tracker::Server>(config, *store, options);
        ASSERT_TRUE(server->start(&error)) << error;
        keyFile = dir.write("secret-key", std::string(kSecret) + "\n");
        ::chmod(keyFile.c_str(), 0600);
    }
    void TearDown() override {
        if (server) server->stop();
    }

    std::string origin() const { return "https://127.0.0.1:" + std::to_string(server->port()); }

    // Runs the game headless with its autopilot; its output.
    std::string play(int levels) {
        const std::filesystem::path out = dir.path() / "game-out.txt";
        testsupport::HeadlessGame game;
        game.dataDir = dir.path() / "game";
        game.trackerUrl = server->baseUrl();
        game.caFile = server->caFile();
        game.gameId = kGameId;
        game.keyFile = keyFile;
        game.levels = levels;
        const int raw = testsupport::runToEnd(game, out);
        const std::string output = readFile(out);
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << output;
        return output;
    }

    testsupport::TempDir dir;
    std::unique_ptr<tracker::Store> store;
    std::unique_ptr<tracker::dashboard::SqliteDashboardStore> dashboardStore;
    std::unique_ptr<tracker::dashboard::Dashboard> dashboard;
    std::unique_ptr<tracker::Server> server;
    std::filesystem::path keyFile;
};

TEST_F(DashboardInBrowser, LoginFunnelChartAndASettingThatTheNextLaunchReceives) {
    play(3);

    std::string error;
    auto browser = testsupport::Browser::start(dir.path() / "chromium-profile", &error);
    ASSERT_TRUE(browser) << error;

    ASSERT_TRUE(browser->open(origin() + "/dashboard?gameId=5")) << browser->lastError();
    EXPECT_NE(browser->currentUrl().find("/dashboard/login"), std::string::npos) << "strangers log in first";
    const auto token = browser->findOne("input[name=token]");
    const auto login = browser->findOne("#login");
    ASSERT_TRUE(token && login);
    ASSERT_TRUE(browser->type(*token, kAdminToken)) << browser->lastError();
    ASSERT_TRUE(browser->click(*login)) << browser->lastError();
    ASSERT_TRUE(browser->waitFor("nav")) << "the login did not lead to a page of the dashboard";
    ASSERT_TRUE(browser->open(origin() + "/dashboard?gameId=5")) << browser->lastError();
    ASSERT_TRUE(browser->waitFor("#funnel"));

    // The funnel as the database has it, counted here from the stored rows.
    std::map<std::string, std::pair<std::set<std::int64_t>, std::int64_t>> expected;
    for (const tracker::ProgressRow& row : store->progressSteps()) {
        auto& [players, completions] = expected[row.step.stepName];
        players.insert(row.playerId);
        if (row.step.status == 1) completions += row.step.stepCount;
    }
    ASSERT_EQ(expected.size(), 4u) << "GameStart and three levels";
    const auto rows = browser->find("#funnel tbody tr");
    ASSERT_EQ(rows.size(), expected.size());
    std::vector<std::string> order;
    for (const std::string& row : rows) {
        std::istringstream cells(browser->text(row));
        std::string step;
        std::int64_t players = -1, completions = -1;
        cells >> step >> players >> completions;
        order.push_back(step);
        ASSERT_EQ(expected.count(step), 1u) << step;
        EXPECT_EQ(players, static_cast<std::int64_t>(expected[step].first.size())) << step;
        EXPECT_EQ(completions, expected[step].second) << step;
    }
    EXPECT_EQ(order, (std::vector<std::string>{"GameStart", "L001", "L002", "L003"}));

    const auto chart = browser->findOne("#funnel-chart svg");
    ASSERT_TRUE(chart);
    const auto image = testsupport::decodePng(browser->screenshot(*chart));
    ASSERT_TRUE(image);
    ASSERT_GT(image->width, 100);
    std::size_t bluePixels = 0;
    for (std::size_t i = 0; i + 3 < image->rgba.size(); i += 4) {
        const unsigned char r = image->rgba[i], g = image->rgba[i + 1], b = image->rgba[i + 2];
        if (b > 150 && r < 100 && g > 90 && g < 160) ++bluePixels;  // the bars' #2f7ed8
    }
    EXPECT_GT(bluePixels, 1000u) << "the chart's bars were drawn";

    // SKYDIVE_SCREENSHOT_DIR keeps what the browser showed, for a person to look at.
    const char* keep = std::getenv("SKYDIVE_SCREENSHOT_DIR");
    if (keep != nullptr)
        std::ofstream(std::filesystem::path(keep) / "dashboard-overview.png") << browser->screenshot();
    ASSERT_TRUE(browser->open(origin() + "/dashboard/settings?gameId=5")) << browser->lastError();
    const auto change = browser->waitFor("#change");
    const auto save = browser->findOne("#save");
    ASSERT_TRUE(change && save);
    ASSERT_TRUE(browser->clear(*change)) << browser->lastError();
    ASSERT_TRUE(browser->type(*change, R"({"settings":{"idfaAuthorizationInterval":9}})"))
        << browser->lastError();
    ASSERT_TRUE(browser->click(*save)) << browser->lastError();
    const auto message = browser->waitFor("#message");
    ASSERT_TRUE(message);
    EXPECT_NE(browser->text(*message).find("saved as version"), std::string::npos) << browser->text(*message);

    if (keep != nullptr)
        std::ofstream(std::filesystem::path(keep) / "dashboard-settings.png") << browser->screenshot();
    const std::filesystem::path gameData = dir.path() / "game";
    EXPECT_EQ(storedPreference(gameData, "settings").find("\"idfaAuthorizationInterval\":9"),
              std::string::npos);
    play(1);
    EXPECT_NE(storedPreference(gameData, "settings").find("\"idfaAuthorizationInterval\":9"),
              std::string::npos)
        << storedPreference(gameData, "settings");
}

}  // namespace
