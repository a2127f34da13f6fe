/*
 * Checks how JSON settings text becomes a SettingsFile or an error message. All but the last test
 * go through parsedOk or parsedError, which parse a string under a fixed file name and unwrap the
 * expected alternative, so the expected messages start with that name. The last test calls
 * loadSettingsFile on real files, where the directory of the file takes the place of the base
 * directory. Absent members stay unset or keep their defaults, while unknown names and wrong types
 * are errors.
 */
#include "game/launch/settings_file.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.hpp"

using namespace skydive;

namespace {

// ADD_FAILURE is used because gtest's ASSERT macros need a function returning void; after an
// unexpected error the test goes on with a default SettingsFile.
SettingsFile parsedOk(std::string_view text, const std::filesystem::path& baseDir = "/etc/skydive") {
    auto result = parseSettingsFile(text, "settings.json", baseDir);
    if (auto* error = std::get_if<SettingsError>(&result)) {
        ADD_FAILURE() << "unexpected error: " << error->message;
        return {};
    }
    return std::get<SettingsFile>(result);
}

// Returns an empty string when parsing unexpectedly succeeds. An empty message would pass the
// checks that a secret is absent, so the ADD_FAILURE is what makes the test fail then.
std::string parsedError(std::string_view text) {
    auto result = parseSettingsFile(text, "settings.json", "/etc/skydive");
    if (!std::holds_alternative<SettingsError>(result)) {
        ADD_FAILURE() << "expected an error for: " << text;
        return {};
    }
    return std::get<SettingsError>(result).message;
}

}  // namespace

TEST(SettingsFile, ReadsEveryMember) {
    // Gives one relative and one absolute path: certs/ca.pem is joined to the base directory, and
    // /run/keys/skydive.key stays as written.
    const SettingsFile file = parsedOk(R"({
        "gameId": 42, "trackerUrl": "https://127.0.0.1:9443/tracker",
        "caFile": "certs/ca.pem", "secretKeyFile": "/run/keys/skydive.key", "appVersion": "1.12",
        "gameSettings": {"AppStoreId": "id123", "PersistentProgressEnabled": true,
                         "SubscriptionEnabled": true, "LegacyMarketingEnabled": false}})");
    EXPECT_EQ(file.gameId, 42);
    EXPECT_EQ(file.trackerUrl, "https://127.0.0.1:9443/tracker");
    EXPECT_EQ(file.caFile, std::filesystem::path("/etc/skydive/certs/ca.pem")) << "relative to the file";
    EXPECT_EQ(file.secretKeyFile, std::filesystem::path("/run/keys/skydive.key"));
    EXPECT_EQ(file.appVersion, "1.12");
    // Each of the four values differs from its default, so a member that was not read would show
    // here.
    EXPECT_EQ(file.gameSettings, (LaunchGameSettings{"id123", true, true, false}));
}

TEST(SettingsFile, EveryMemberIsOptionalAndMissingOnesKeepTheDefaults) {
    const SettingsFile empty = parsedOk("{}");
    EXPECT_FALSE(empty.gameId || empty.trackerUrl || empty.caFile || empty.secretKeyFile || empty.appVersion);
    EXPECT_EQ(empty.gameSettings, LaunchGameSettings{});
    EXPECT_EQ(LaunchGameSettings{}, (LaunchGameSettings{"", false, false, true})) << "the shipped defaults";

    // Only SubscriptionEnabled changes, from false to true; LegacyMarketingEnabled keeps its
    // default of true.
    const SettingsFile partial = parsedOk(R"({"gameSettings": {"SubscriptionEnabled": true}})");
    EXPECT_EQ(partial.gameSettings, (LaunchGameSettings{"", false, true, true}));
}

TEST(SettingsFile, WrongMembersAndTypesAreNamed) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {R"({"gameID": 1})", "settings.json: unknown member 'gameID' in the settings"},
        {R"({"a": 1, "gameId": 1, "b": 2})", "settings.json: unknown members 'a', 'b' in the settings"},
        {R"({"gameSettings": {"AppStoreID": ""}})",
         "settings.json: unknown member 'AppStoreID' in \"gameSettings\""},
        {R"({"gameId": 0})", "settings.json: \"gameId\" must be a whole number from 1 to 2147483647"},
        {R"({"gameId": -3})", "settings.json: \"gameId\" must be a whole number"},
        {R"({"gameId": 2147483648})", "settings.json: \"gameId\" must be a whole number"},
        {R"({"gameId": 1.5})", "settings.json: \"gameId\" must be a whole number"},
        {R"({"gameId": "1"})", "settings.json: \"gameId\" must be a whole number"},
        {R"({"trackerUrl": 5})", "settings.json: \"trackerUrl\" must be a string"},
        {R"({"caFile": null})", "settings.json: \"caFile\" must be a string"},
        {R"({"secretKeyFile": ["k"]})", "settings.json: \"secretKeyFile\" must be a string"},
        {R"({"appVersion": 1.0})", "settings.json: \"appVersion\" must be a string"},
        {R"({"gameSettings": []})", "settings.json: \"gameSettings\" must be an object"},
        {R"({"gameSettings": {"AppStoreId": 7}})",
         "settings.json: \"gameSettings.AppStoreId\" must be a string"},
        {R"({"gameSettings": {"SubscriptionEnabled": 1}})",
         "settings.json: \"gameSettings.SubscriptionEnabled\" must be true or false"},
        {"[1, 2]", "settings.json: expected a JSON object"},
        {"", "settings.json: not valid JSON: parse error at line 1, column 1"},
        {R"({"gameId": 1,})", "settings.json: not valid JSON: parse error at line 1, column 14"},
        {"{\"gameId\": 1}\n{}", "settings.json: not valid JSON: parse error at line 2, column 1"},
        {"{\"appVersion\": \"\xff\"}", "settings.json: not valid JSON"},
    };
    for (const Case& c : cases) {
        const std::string message = parsedError(c.text);
        // Compares just the start, so a case may give a message in part: the range is spelled out
        // for 0 and left out of the other gameId cases.
        EXPECT_TRUE(message.starts_with(c.message)) << "input: " << c.text << "\n got: " << message;
    }
}

TEST(SettingsFile, ErrorsNeverEchoAKeyPastedIntoTheFile) {
    const std::string secret = "tr4cker-s3cret-Q7";
    const std::string texts[] = {
        R"({"secretKey": ")" + secret + R"("})",
        R"({"gameId": 1, "secretKey": ")" + secret,                    // unterminated string
        R"({"secretKey" )" + secret + "}",                             // bare word
        R"({"gameSettings": {"AppStoreId": ")" + secret + "\x01\"}}",  // control character
    };
    for (const std::string& text : texts) {
        const std::string message = parsedError(text);
        EXPECT_EQ(message.find(secret), std::string::npos) << message;
        // Also looks for a fragment, since a message could quote only part of the key.
        EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
    }
    // Only the first text is well-formed JSON, so it gets past the parser to the member check that
    // gives the hint.
    EXPECT_NE(parsedError(texts[0]).find("give \"secretKeyFile\""), std::string::npos)
        << "the key member gets a hint";
}

TEST(SettingsFile, LoadResolvesPathsFromTheFilesDirectory) {
    testsupport::TempDir dir;
    const auto path =
        dir.write("conf/settings.json", R"({"caFile": "ca.pem", "secretKeyFile": "../key.txt"})");
    auto result = loadSettingsFile(path);
    ASSERT_TRUE(std::holds_alternative<SettingsFile>(result)) << std::get<SettingsError>(result).message;
    // Refers into result, so it must not be used after result is assigned again below.
    const SettingsFile& file = std::get<SettingsFile>(result);
    EXPECT_EQ(file.caFile, dir.path() / "conf" / "ca.pem");
    // The path is joined but not normalised: filesystem paths compare element by element, so
    // conf/../key.txt does not equal key.txt.
    EXPECT_EQ(file.secretKeyFile, dir.path() / "conf" / "../key.txt");

    const auto bad = dir.write("bad.json", "{\"gameId\": 1, \"oops\": 2}");
    result = loadSettingsFile(bad);
    ASSERT_TRUE(std::holds_alternative<SettingsError>(result));
    EXPECT_EQ(std::get<SettingsError>(result).message,
              bad.string() + ": unknown member 'oops' in the settings");

    result = loadSettingsFile(dir.path() / "none.json");
    ASSERT_TRUE(std::holds_alternative<SettingsError>(result));
    EXPECT_EQ(std::get<SettingsError>(result).message,
              "the settings file could not be read: " + (dir.path() / "none.json").string() +
                  ": No such file or directory");
}
