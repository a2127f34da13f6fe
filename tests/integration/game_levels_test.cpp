// The built skydive executable, headless with its autopilot, plays three levels
// against a reference tracker over TLS on 127.0.0.1; the tracker ends up with
// the game start and the three level steps.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "tracker/config/config.hpp"
#include "tracker/service/local_tracker.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/file_contents.hpp"
#include "tests/support/headless_game.hpp"

namespace {

constexpr std::int32_t kGameId = 5;
constexpr const char* kSecret = "levels-test-key";

using testsupport::readFile;

class GameLevels : public ::testing::Test {
protected:
    ~GameLevels() override { tracker.reset(); }

    testsupport::TempDir tmp;
    std::filesystem::path dir = tmp.path();
    std::unique_ptr<tracker::LocalTracker> tracker;
};

TEST_F(GameLevels, ThreeLevelsHeadlessReachTheTrackerAsGameStartAndL001ToL003) {
    ASSERT_FALSE(dir.empty());
    tracker::TrackerConfig config;
    config.games.push_back(tracker::defaultGame(kGameId, tracker::SecretKey(kSecret)));
    tracker::ServerOptions options;
    options.log = [](std::string_view) {};
    std::string error;
    tracker = tracker::LocalTracker::start(dir / "tracker", std::move(config), std::move(options), &error);
    ASSERT_TRUE(tracker) << error;

    const std::filesystem::path keyFile = dir / "secret-key";
    std::ofstream(keyFile) << kSecret << "\n";
    ::chmod(keyFile.c_str(), 0600);
    const std::filesystem::path out = dir / "out.txt";
    testsupport::HeadlessGame game;
    game.dataDir = dir / "game";
    game.trackerUrl = tracker->baseUrl();
    game.caFile = tracker->caFile();
    game.gameId = kGameId;
    game.keyFile = keyFile;
    game.levels = 3;
    const int raw = testsupport::runToEnd(game, out);
    const std::string output = readFile(out);
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << output;
    EXPECT_NE(output.find("3 levels completed (after 3 levels)"), std::string::npos) << output;
    EXPECT_EQ(output.find(kSecret), std::string::npos) << "the key never reaches the output";

    std::map<std::string, tracker::ProgressRecord> steps;
    for (const tracker::ProgressRow& row : tracker->store().progressSteps())
        steps[row.step.stepName] = row.step;
    ASSERT_EQ(steps.size(), 4u) << output;
    for (const char* name : {"GameStart", "L001", "L002", "L003"}) {
        ASSERT_EQ(steps.count(name), 1u) << name;
        EXPECT_EQ(steps[name].stepCount, 1) << name;
        EXPECT_EQ(steps[name].status, 1) << name << ": won";
    }
    // Each level is a 20 to 40 second fall and the landing; the steps count simulated seconds.
    for (const char* name : {"L001", "L002", "L003"}) {
        EXPECT_GE(steps[name].stepDuration, 20) << name;
        EXPECT_LE(steps[name].stepDuration, 45) << name;
    }
}

}  // namespace
