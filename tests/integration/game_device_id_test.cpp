// Headless runs on one machine as different devices: each data directory given --device-id
// on its first run is its own player at the tracker, and keeps that id on later runs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "tests/support/file_contents.hpp"
#include "tests/support/headless_game.hpp"
#include "tests/support/temp_dir.hpp"
#include "tracker/config/config.hpp"
#include "tracker/service/local_tracker.hpp"
#include "tracker/store/store.hpp"

namespace {

// One tracker serves four headless runs in a row that share its URL, CA file, key file and game
// id, and differ only in data directory and device id. Each run must exit with status 0 and finish
// its one level, and its output tells whether the directory held on to an earlier id. After the
// last run, the players in the tracker's store are compared with the ids expected.
constexpr std::int32_t kGameId = 5;
constexpr const char* kSecret = "device-id-test-key";

TEST(GameDeviceId, EachDataDirectoryIsThePlayerItsFirstDeviceIdMade) {
    testsupport::TempDir tmp;
    tracker::TrackerConfig config;
    config.games.push_back(tracker::defaultGame(kGameId, tracker::SecretKey(kSecret)));
    tracker::ServerOptions options;
    options.log = [](std::string_view) {};
    std::string error;
    auto local =
        tracker::LocalTracker::start(tmp.path() / "tracker", std::move(config), std::move(options), &error);
    ASSERT_TRUE(local) << error;
    const std::filesystem::path keyFile = tmp.write("secret-key", std::string(kSecret) + "\n");
    ::chmod(keyFile.c_str(), 0600);

    struct Run {
        const char* dataDir;
        const char* deviceId;
        bool warns;  // the directory already keeps another id
    };
    // The order counts: directory a must have been used before it can hold an id. The third run
    // repeats the first and must not warn; the fourth asks a for player-c, so it warns and still
    // plays as player-a.
    const Run runs[] = {
        {"a", "player-a", false},
        {"b", "player-b", false},
        {"a", "player-a", false},
        {"a", "player-c", true},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(std::string(r.dataDir) + " as " + r.deviceId);
        testsupport::HeadlessGame game;
        game.dataDir = tmp.path() / r.dataDir;
        game.trackerUrl = local->baseUrl();
        game.caFile = local->caFile();
        game.gameId = kGameId;
        game.keyFile = keyFile;
        game.levels = 1;
        game.deviceId = r.deviceId;
        const std::filesystem::path out = tmp.path() / "out.txt";
        const int raw = testsupport::runToEnd(game, out);
        const std::string output = testsupport::readFile(out);
        // The raw value is a wait status, so WEXITSTATUS means something only once WIFEXITED
        // holds; a run ended by a signal fails here too.
        ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << output;
        EXPECT_NE(output.find("1 levels completed"), std::string::npos) << output;
        const bool warned = output.find("already keeps the device id player-a") != std::string::npos;
        EXPECT_EQ(warned, r.warns) << output;
    }
    // In a set, a second row for player-a would vanish; here it shows as an extra element.
    std::multiset<std::string> devices;
    for (const tracker::PlayerRow& p : local->store().players()) {
        if (p.gameId == kGameId) devices.insert(p.fields.deviceId);
    }
    EXPECT_EQ(devices, (std::multiset<std::string>{"player-a", "player-b"}))
        << "two players, each seen once however often it played";
}

}  // namespace
