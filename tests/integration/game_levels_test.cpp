// The built skydive executable, headless with its autopilot, plays three levels
// against a reference tracker over TLS on 127.0.0.1; the tracker ends up with
// the game start and the three level steps.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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
#include "platform/time/clock.hpp"

namespace {

// Two tests run the game for three levels, one against a live tracker and one after the tracker
// has stopped, and judge it by exit status and output text; the first also reads the steps the
// tracker stored. The fixture supplies the temporary directory and owns the tracker. Both tests
// time the run with the wall clock and turn the frame count printed after "Ran " into game seconds
// at 60 frames per second. The resulting speed is printed as a measurement and never checked.
constexpr std::int32_t kGameId = 5;
constexpr const char* kSecret = "levels-test-key";

using testsupport::readFile;

class GameLevels : public ::testing::Test {
protected:
    // The tracker's data lies inside tmp, so it has to stop before that directory goes. As the
    // last member it would be destroyed first anyway; the reset makes the order explicit.
    ~GameLevels() override { tracker.reset(); }

    testsupport::TempDir tmp;
    // Initialised from tmp, so it must stay declared after it.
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
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its mode is changed and the game reads it.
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
    const double started = platform::wallSeconds();
    const int raw = testsupport::runToEnd(game, out);
    const double wall = platform::wallSeconds() - started;
    const std::string output = readFile(out);
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << output;
    EXPECT_NE(output.find("3 levels completed (after 3 levels)"), std::string::npos) << output;
    EXPECT_EQ(output.find(kSecret), std::string::npos) << "the key never reaches the output";
    // stoi stops at the first character that is not a digit, so "Ran 5400 ..." gives 5400 frames,
    // or 90.0 s. Without that text only the measurement is skipped.
    if (const auto at = output.find("Ran "); at != std::string::npos) {
        const double gameSeconds = std::stoi(output.substr(at + 4)) / 60.0;
        std::printf(
            "[ MEASURED ] with a tracker, 3 levels: %.1f s of game time in %.2f s of wall time (%.0fx real "
            "time)\n",
            gameSeconds, wall, gameSeconds / wall);
    }

    // Keyed by step name, so the size checked below counts distinct names: the game start and
    // three levels make 4.
    std::map<std::string, tracker::ProgressRecord> steps;
    for (const tracker::ProgressRow& row : tracker->store().progressSteps())
        steps[row.step.stepName] = row.step;
    ASSERT_EQ(steps.size(), 4u) << output;
    for (const char* name : {"GameStart", "L001", "L002", "L003"}) {
        // Asserted before steps[name] is read, because operator[] would quietly insert an empty
        // record for a missing name.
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

TEST_F(GameLevels, ThreeLevelsOfflinePlayOnTheVirtualClockWhileTheClientWaits) {
    // A tracker started for its certificate and stopped: every handshake is refused at once
    // and the next waits 10 s of wall time.
    tracker::TrackerConfig config;
    config.games.push_back(tracker::defaultGame(kGameId, tracker::SecretKey(kSecret)));
    tracker::ServerOptions options;
    options.log = [](std::string_view) {};
    std::string error;
    tracker = tracker::LocalTracker::start(dir / "tracker", std::move(config), std::move(options), &error);
    ASSERT_TRUE(tracker) << error;
    testsupport::HeadlessGame game;
    game.dataDir = dir / "game";
    // The URL and the CA file have to be asked for before the reset below, which leaves the
    // pointer null.
    game.trackerUrl = tracker->baseUrl();
    game.caFile = tracker->caFile();
    tracker.reset();

    const std::filesystem::path keyFile = dir / "secret-key";
    std::ofstream(keyFile) << kSecret << "\n";
    ::chmod(keyFile.c_str(), 0600);
    const std::filesystem::path out = dir / "out.txt";
    game.gameId = kGameId;
    game.keyFile = keyFile;
    game.levels = 3;
    const double started = platform::wallSeconds();
    const int raw = testsupport::runToEnd(game, out);
    const double wall = platform::wallSeconds() - started;
    const std::string output = readFile(out);
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << output;
    // The game went on while the client waited for a tracker: three levels on the virtual clock.
    EXPECT_NE(output.find("3 levels completed (after 3 levels)"), std::string::npos) << output;
    // Finishing three levels proves nothing about the connection; this text shows that the client
    // was still without its handshake.
    EXPECT_NE(output.find("client: not initialized"), std::string::npos) << output;
    const auto at = output.find("Ran ");
    // A missing count must end the test here: npos + 4 wraps round to 3, and the parse below would
    // start in unrelated text.
    ASSERT_NE(at, std::string::npos) << output;
    const int frames = std::stoi(output.substr(at + 4));
    const double gameSeconds = frames / 60.0;
    std::printf(
        "[ MEASURED ] offline, 3 levels: %.1f s of game time in %.2f s of wall time (%.0fx real time)\n",
        gameSeconds, wall, gameSeconds / wall);
}

}  // namespace
