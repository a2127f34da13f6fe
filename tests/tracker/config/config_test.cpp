/*
 * Covers how the tracker's settings come about: built-in defaults, a JSON config with its per-game
 * entries, and the secret key files those entries point to. Tests write their inputs into a
 * temporary directory, load them and look games up by id. Refused input yields an empty optional
 * and a message, and the tests match only a telling part of that message so its wording can change
 * around it. Key files are also tested on their own, both reading an existing one and making one
 * where there is none.
 */
#include "tracker/config/config.hpp"

#include "tests/tracker/test_support.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include "tests/support/temp_dir.hpp"

namespace tracker {
namespace {

// Binary mode keeps line endings as given, so the \r\n after a key reaches the reader unchanged.
// The stream is a temporary and closes before the function returns, so a test can load the file at
// once.
void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(Config, DefaultsCoverWhatTheClientReads) {
    const GameConfig game = defaultGame(1);
    EXPECT_EQ(game.gameId, 1);
    EXPECT_FALSE(game.secretKey.isSet());
    EXPECT_TRUE(validateGameSettings(game.gameSettings));
    // On a missing key, at() throws and the test fails, so this checks both presence and type.
    EXPECT_TRUE(game.gameSettings.at("minClientVersion").is_number());
    EXPECT_TRUE(game.gameSettings.at("trackProgress").get<bool>());
    EXPECT_TRUE(game.remoteSettings.at("idfaAuthenticationOnInitialize").get<bool>());
    for (const char* key : {"idfaAuthorizationInterval", "idfaAuthorizationInitialThreshold",
                            "idfaAuthorizationEnabled", "idfaAuthorizationWithCustomUi"}) {
        EXPECT_TRUE(game.remoteSettings.contains(key)) << key;
    }
    EXPECT_FALSE(game.qualitySetting.has_value());
    EXPECT_FALSE(game.abTestId.has_value());
}

TEST(Config, ReadsGamesWithKeyFilesRelativeToTheConfig) {
    testsupport::TempDir dir;
    writeText(dir.path() / "game7.key", "key-of-seven\r\n");
    // The key file is named without a directory and must be found beside tracker.json, not in the
    // working directory. Game 8 gives almost nothing, to show what an entry falls back to.
    writeText(dir.path() / "tracker.json", R"({"games": [
        {"gameId": 7, "secretKeyFile": "game7.key",
         "gameSettings": {"minClientVersion": 1.5, "trackProgress": false, "appStoreId": "x"},
         "settings": {"idfaAuthenticationOnInitialize": false, "custom": [1, 2]},
         "qualitySetting": 4, "abTestId": 3, "abTestGroup": 1},
        {"gameId": 8, "settings": null}
    ]})");
    std::string error;
    const auto config = loadConfigFile(dir.path() / "tracker.json", &error);
    ASSERT_TRUE(config.has_value()) << error;
    ASSERT_EQ(config->games.size(), 2u);
    const GameConfig* seven = config->findGame(7);
    ASSERT_NE(seven, nullptr);
    // The file holds key-of-seven followed by \r\n; the match shows that both line-end bytes are
    // dropped.
    EXPECT_TRUE(seven->secretKey.matches("key-of-seven"));
    // Comparing the dumped text also pins the key order: sorted by name, appStoreId would come
    // first. It shows as well that no further keys are merged into the settings given.
    EXPECT_EQ(seven->gameSettings.dump(),
              R"({"minClientVersion":1.5,"trackProgress":false,"appStoreId":"x"})");
    EXPECT_EQ(seven->remoteSettings.dump(), R"({"idfaAuthenticationOnInitialize":false,"custom":[1,2]})");
    EXPECT_EQ(seven->qualitySetting, 4);
    EXPECT_EQ(seven->abTestId, 3);
    EXPECT_EQ(seven->abTestGroup, 1);
    const GameConfig* eight = config->findGame(8);
    ASSERT_NE(eight, nullptr);
    EXPECT_FALSE(eight->secretKey.isSet());
    EXPECT_TRUE(eight->remoteSettings.is_null());  // no "settings" in its handshake
    // An entry without gameSettings gets the full defaults, while its null settings above stay
    // null instead of being filled in.
    EXPECT_EQ(eight->gameSettings, defaultGameSettings());
    EXPECT_EQ(config->findGame(9), nullptr);
}

// One refused config: the label names it in a failure message, and reasonPart must occur somewhere
// in the error.
struct BadConfig {
    const char* label;
    const char* json;
    const char* reasonPart;
};

TEST(Config, RefusesConfigsItCannotServeCorrectly) {
    // Values sit just past the limits: 4294967296 is 2^32, which cut to 32 bits would turn into 0,
    // and quality 0 and 11 lie on either side of 1 to 10. Misspelt keys must be refused rather
    // than ignored, even when, as in trackprogress, only the case of a letter differs.
    const BadConfig cases[] = {
        {"not JSON", "{", "not JSON"},
        {"not an object", "[]", "must be a JSON object"},
        {"unknown top-level key", R"({"game": []})", "unknown key"},
        {"games not an array", R"({"games": {}})", "must be an array"},
        {"no game id", R"({"games": [{}]})", "needs \"gameId\""},
        {"game id zero", R"({"games": [{"gameId": 0}]})", "non-zero"},
        {"game id too large", R"({"games": [{"gameId": 4294967296}]})", "32-bit"},
        {"game id as text", R"({"games": [{"gameId": "1"}]})", "32-bit"},
        {"duplicate game", R"({"games": [{"gameId": 1}, {"gameId": 1}]})", "twice"},
        {"typo in a game key", R"({"games": [{"gameId": 1, "setings": {}}]})", "unknown key"},
        {"settings not an object", R"({"games": [{"gameId": 1, "settings": "{}"}]})", "must be an object"},
        {"unknown game setting", R"({"games": [{"gameId": 1, "gameSettings": {"trackprogress": true}}]})",
         "unknown game setting"},
        {"flag of wrong type", R"({"games": [{"gameId": 1, "gameSettings": {"trackProgress": "true"}}]})",
         "wrong type"},
        {"version of wrong type",
         R"({"games": [{"gameId": 1, "gameSettings": {"minClientVersion": "1.2"}}]})", "wrong type"},
        {"A/B id without group", R"({"games": [{"gameId": 1, "abTestId": 2}]})", "go together"},
        {"quality not an integer", R"({"games": [{"gameId": 1, "qualitySetting": 2.5}]})", "32-bit"},
        {"quality over 10", R"({"games": [{"gameId": 1, "qualitySetting": 11}]})", "1 to 10"},
        {"quality under 1", R"({"games": [{"gameId": 1, "qualitySetting": 0}]})", "1 to 10"},
        {"missing key file", R"({"games": [{"gameId": 1, "secretKeyFile": "nope.key"}]})",
         "cannot read secret key file"},
    };
    // Nothing is written here, so the key file nope.key cannot exist relative to this directory.
    testsupport::TempDir dir;
    for (const BadConfig& c : cases) {
        std::string error;
        EXPECT_FALSE(parseConfig(c.json, dir.path(), &error).has_value()) << c.label;
        EXPECT_NE(error.find(c.reasonPart), std::string::npos) << c.label << ": " << error;
    }
}

TEST(Config, SecretKeyFilesAreTrimmedAndMustNotBeEmpty) {
    testsupport::TempDir dir;
    writeText(dir.path() / "a", "  spaced key \t\n\n");
    const auto key = readSecretKeyFile(dir.path() / "a");
    ASSERT_TRUE(key.has_value());
    EXPECT_TRUE(key->matches("  spaced key"));  // leading blanks belong to the key
    // Only a line end, so nothing is left after trimming and the file is refused instead of giving
    // an unset key.
    writeText(dir.path() / "empty", "\n");
    std::string error;
    EXPECT_FALSE(readSecretKeyFile(dir.path() / "empty", &error).has_value());
    EXPECT_NE(error.find("is empty"), std::string::npos);
}

TEST(Config, MadeKeyFilesArePrivateAndKept) {
    testsupport::TempDir dir;
    const auto path = dir.path() / "secret-key";
    const auto first = readOrCreateSecretKeyFile(path);
    ASSERT_TRUE(first.has_value());
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries, leaving the permissions: read
    // and write for the owner, nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text.size(), 64u);
    // The key handed back must be the one on disk, or a later start reading the file would use a
    // different key.
    EXPECT_TRUE(first->matches(text));
    // A second call reads the same key instead of replacing it.
    const auto second = readOrCreateSecretKeyFile(path);
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(second->matches(text));
}

}  // namespace
}  // namespace tracker

namespace tracker {
namespace {

// Loads the example from the source tree, so a change to the parser or to that file that makes
// them disagree fails here.
TEST(Config, TheExampleConfigLoads) {
    std::string error;
    const auto config =
        loadConfigFile(std::filesystem::path(SKYDIVE_SOURCE_DIR) / "tracker/example-config.json", &error);
    ASSERT_TRUE(config.has_value()) << error;
    ASSERT_EQ(config->games.size(), 1u);
    const GameConfig& game = config->games.front();
    EXPECT_EQ(game.gameId, 1);
    EXPECT_FALSE(game.secretKey.isSet());  // the tracker makes one in the data directory
    EXPECT_EQ(game.qualitySetting, 8);
    EXPECT_EQ(game.gameSettings.at("appStoreId"), "com.studio.skydive");
}

}  // namespace
}  // namespace tracker
