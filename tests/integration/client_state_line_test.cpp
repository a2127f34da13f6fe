// The skydive executable's closing line says what became of the client, so a
// refused key or an unknown game shows without the debug log.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "tests/support/tls_server.hpp"
#include "tracker/config/config.hpp"
#include "tracker/service/local_tracker.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

// Runs the built game as a separate process against a tracker started inside the test, then checks
// the last line it printed. Each table row supplies the key and game id handed to the game, so one
// test body covers an accepted key, a refused key and an unknown game. The tracker must stay alive
// until the command returns, because the game connects to its URL and verifies it with its CA
// file.
constexpr std::int32_t kGameId = 6;
constexpr const char* kSecret = "state-line-key";

struct LineCase {
    const char* name;
    const char* key;       // what the game is given
    std::int32_t gameId;   // the id it asks for
    const char* expected;  // its closing line starts so
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ClientStateLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ClientStateLine, TheLastLineNamesTheClientsState) {
    const LineCase& c = GetParam();
    testsupport::TempDir dir;
    tracker::TrackerConfig config;
    config.games.push_back(tracker::defaultGame(kGameId, tracker::SecretKey(kSecret)));
    tracker::ServerOptions options;
    options.log = [](std::string_view) {};
    std::string error;
    auto tracker =
        tracker::LocalTracker::start(dir.path() / "tracker", std::move(config), std::move(options), &error);
    ASSERT_TRUE(tracker) << error;

    const auto keyFile = dir.write("secret-key", std::string(c.key) + "\n");
    ::chmod(keyFile.c_str(), 0600);
    const auto out = dir.path() / "out.txt";
    // The key variable is removed from the environment so that an inherited value cannot stand in
    // for the key file. Both output streams go to one file, so the later key searches cover stderr
    // too.
    const std::string command = "env -u SKYDIVE_SECRET_KEY '" SKYDIVE_BINARY_DIR
                                "/game/skydive' --headless --seconds 3 --data-dir '" +
                                (dir.path() / "game").string() + "' --tracker-url '" + tracker->baseUrl() +
                                "' --ca-file '" + tracker->caFile().string() + "' --game-id " +
                                std::to_string(c.gameId) + " --secret-key-file '" + keyFile.string() +
                                "' </dev/null >'" + out.string() + "' 2>&1";
    const int raw = std::system(command.c_str());
    std::ifstream in(out, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string output = text.str();
    // A refused key or an unknown game still has to exit with 0; only the closing line tells the
    // cases apart.
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << output;

    // The search starts at size - 2 to step over the final newline. For "a\nb\n" (size 4) it
    // starts at index 2, finds the newline at 1, and the last line is "b\n".
    const auto lastLine = output.rfind('\n', output.size() - 2);
    const std::string last = output.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
    // Only the start is compared, since the player id that follows varies.
    EXPECT_EQ(last.rfind(c.expected, 0), 0u) << output;
    EXPECT_EQ(output.find(kSecret), std::string::npos) << "the key never reaches the output";
    EXPECT_EQ(output.find(c.key), std::string::npos) << "nor the wrong one";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ClientStateLine,
    ::testing::Values(LineCase{"rightKey", kSecret, kGameId, "client: initialized, player "},
                      LineCase{"wrongKey", "not-the-key", kGameId,
                               "client: not initialized \u2014 the tracker refused the secret key"},
                      LineCase{"unknownGame", kSecret, kGameId + 1,
                               "client: not initialized \u2014 the tracker does not know this game"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

}  // namespace
