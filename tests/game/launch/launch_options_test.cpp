/*
 * Runs the launcher's command line parser on argument lists made up in the tests, with a map in
 * place of the process environment and a temporary directory for the files that options name. A
 * parse ends as options, an error or a help text; the fixture's helpers unwrap the outcome a test
 * expects and record a failure for another. The tests go from defaults and single options to
 * refused values, then to the order in which command line, environment and settings file win over
 * each other. The secret key is followed through the messages it must stay out of, and the tracker
 * URL rules are finally checked directly, without a command line.
 */
#include "game/launch/launch_options.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"

using namespace skydive;

namespace {

// The key that the tests look for in messages. It has to be distinctive enough not to turn up in a
// message by chance.
constexpr std::string_view kSecret = "tr4cker-s3cret-Q7";
// A real certificate (a throwaway CA's, no key anywhere): the launcher reads it with OpenSSL.
constexpr std::string_view kCaPem =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBmTCCAT+gAwIBAgIUfpqCJaepiWxSSS+9EdnsQwGfZY0wCgYIKoZIzj0EAwIw\n"
    "ITEfMB0GA1UEAwwWU2t5ZGl2ZSBMYXVuY2ggVGVzdCBDQTAgFw0yNjEyMjUyMjIx\n"
    "NTdaGA8yMTI2MTIwMTIyMjE1N1owITEfMB0GA1UEAwwWU2t5ZGl2ZSBMYXVuY2gg\n"
    "VGVzdCBDQTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABBP5/H/KfIEoTGwMhI09\n"
    "XRq5neQ/YTdWe28okR2cNWxgJpaFZEqyN3MU6ccw3fsZWzRQF3cpgITocQtWtQRq\n"
    "jB+jUzBRMB0GA1UdDgQWBBQ8yZYaaIz+Y598rqu4mQUTh4sxZTAfBgNVHSMEGDAW\n"
    "gBQ8yZYaaIz+Y598rqu4mQUTh4sxZTAPBgNVHRMBAf8EBTADAQH/MAoGCCqGSM49\n"
    "BAMCA0gAMEUCIQDnJ9mJ1uvz5hCn0JhvbiHBaTpoKUkDKeKVePB06/G02gIgIrmo\n"
    "lRrePbimJTalcvoT1+AI7wvo9CVFg4HUK5AE7Co=\n"
    "-----END CERTIFICATE-----\n";

// Holds the files and the environment that a parse may refer to. A test changes `environment`
// between parses to change what the next one sees; gtest builds a new fixture for each test, so
// nothing carries over.
class LaunchOptionsTest : public ::testing::Test {
protected:
    // The key file ends in a newline while the tests expect the bare key back, so reading it has
    // to drop the line end. HOME is set because a parse with neither --data-dir nor XDG_DATA_HOME
    // needs it to find a data directory, and would otherwise fail before reaching what a test is
    // about.
    LaunchOptionsTest() {
        caFile = dir.write("ca.pem", std::string(kCaPem)).string();
        keyFile = dir.write("key.txt", std::string(kSecret) + "\n").string();
        environment["HOME"] = "/home/player";
    }

    // Builds argv with the program's name first, as main would receive it. The pointers borrow
    // from `args`, which outlives the call.
    LaunchResult parse(const std::vector<std::string>& args) const {
        std::vector<const char*> argv{"skydive"};
        for (const std::string& a : args) argv.push_back(a.c_str());
        // Stands in for getenv and answers like it: null for a variable that is not set, which is
        // distinct from one set to an empty or blank text. The real environment of the machine
        // running the tests is not consulted through it.
        const auto lookup = [this](const char* name) -> const char* {
            const auto it = environment.find(name);
            return it == environment.end() ? nullptr : it->second.c_str();
        };
        return parseLaunchOptions(static_cast<int>(argv.size()), argv.data(), lookup);
    }

    // Unwraps a parse that should succeed. ASSERT macros need a function returning void, so a
    // wrong outcome is recorded with ADD_FAILURE and default options are returned; the checks that
    // follow in the test may then fail as well, and the first failure is the one to read.
    LaunchOptions parsedOk(const std::vector<std::string>& args) const {
        auto result = parse(args);
        if (auto* error = std::get_if<LaunchError>(&result)) {
            ADD_FAILURE() << "unexpected error: " << error->message;
            return {};
        }
        // An error has been dealt with above, so what is caught here is a help text.
        if (!std::holds_alternative<LaunchOptions>(result)) {
            ADD_FAILURE() << "expected options";
            return {};
        }
        return std::move(std::get<LaunchOptions>(result));
    }

    // Unwraps a parse that should fail. The empty text returned for another outcome cannot start
    // with an expected message, so the caller's own check fails too.
    std::string parsedError(const std::vector<std::string>& args) const {
        auto result = parse(args);
        if (!std::holds_alternative<LaunchError>(result)) {
            ADD_FAILURE() << "expected an error for: " << ::testing::PrintToString(args);
            return {};
        }
        return std::get<LaunchError>(result).message;
    }

    testsupport::TempDir dir;
    std::string caFile;
    std::string keyFile;
    std::map<std::string, std::string> environment;
};

}  // namespace

// Only HOME is set here, so the data directory is built from it, and the missing key is the single
// thing warned about. It is a warning and not an error: the options are still returned.
TEST_F(LaunchOptionsTest, NoOptionsGiveTheShippedDefaults) {
    const LaunchOptions o = parsedOk({});
    EXPECT_FALSE(o.headless);
    EXPECT_EQ(o.dataDir, std::filesystem::path("/home/player/.local/share/skydive"));
    EXPECT_EQ(o.gameId, 1);
    EXPECT_EQ(o.trackerUrl, "https://127.0.0.1:8443/tracker");
    EXPECT_TRUE(o.caFile.empty());
    EXPECT_TRUE(o.secretKey.empty());
    EXPECT_EQ(o.appVersion, "1.0");
    // The store id is empty and, of the three switches, only the last is on by default.
    EXPECT_EQ(o.gameSettings, (LaunchGameSettings{"", false, false, true}));
    EXPECT_EQ(o.seconds, std::nullopt);
    EXPECT_FALSE(o.debugLog || o.offline || o.autopilot);
    EXPECT_TRUE(o.events.empty());
    EXPECT_EQ(o.levels, std::nullopt);
    EXPECT_FALSE(o.screenshot.has_value());
    EXPECT_EQ(o.deviceId, "") << "the machine's own";
    ASSERT_EQ(o.warnings.size(), 1u);
    EXPECT_EQ(
        o.warnings[0],
        "no secret key given (--secret-key-file or SKYDIVE_SECRET_KEY): the tracker will refuse this client");
}

// Mixes the two ways to give a value, as a separate argument and after an equals sign. The
// settings file is left to tests of its own, and the screenshot comes in a second parse because it
// is refused together with --headless.
TEST_F(LaunchOptionsTest, EveryOptionIsRead) {
    // Each line is a time in seconds, a kind and, for a press, a position: the first becomes {0.5,
    // Press, 10, 20}, and the quit leaves its position at the default.
    const auto events = dir.write("run.events", "0.5 press 10 20\n1 quit\n").string();
    const auto shot = (dir.path() / "shot.png").string();
    const LaunchOptions o = parsedOk({"--headless",
                                      "--data-dir",
                                      dir.path().string(),
                                      "--tracker-url",
                                      "https://127.0.0.1:9443/api/tracker",
                                      "--ca-file",
                                      caFile,
                                      "--game-id",
                                      "2147483647",
                                      "--secret-key-file",
                                      keyFile,
                                      "--app-version",
                                      "1.12",
                                      "--seconds=0.25",
                                      "--debug-log",
                                      "--offline",
                                      "--events",
                                      events,
                                      "--levels",
                                      "3",
                                      "--device-id",
                                      "sim-Player_2.b",
                                      "--autopilot"});
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.dataDir, dir.path());
    EXPECT_EQ(o.trackerUrl, "https://127.0.0.1:9443/api/tracker");
    EXPECT_EQ(o.caFile, caFile);
    // The largest value a signed 32-bit integer holds, and the top of the range allowed; one more
    // is refused among the wrong values below.
    EXPECT_EQ(o.gameId, 2147483647);
    EXPECT_EQ(o.secretKey.reveal(), kSecret);
    EXPECT_EQ(o.appVersion, "1.12");
    EXPECT_EQ(o.seconds, 0.25);
    EXPECT_TRUE(o.debugLog && o.offline && o.autopilot);
    EXPECT_EQ(o.eventsFile, events);
    EXPECT_EQ(o.events, (std::vector<TimedEvent>{{0.5, EventKind::Press, 10, 20}, {1.0, EventKind::Quit}}));
    EXPECT_EQ(o.levels, 3);
    EXPECT_EQ(o.deviceId, "sim-Player_2.b");
    EXPECT_TRUE(o.warnings.empty());
    // Sixty-four characters is the longest id accepted; the table of wrong values has one of 65.
    EXPECT_EQ(parsedOk({"--secret-key-file", keyFile, "--device-id", std::string(64, 'f')}).deviceId,
              std::string(64, 'f'))
        << "as long as the machine's own id";

    // Only a window draws what a screenshot saves.
    const LaunchOptions window = parsedOk({"--secret-key-file", keyFile, "--screenshot-at", "2.5", shot});
    ASSERT_TRUE(window.screenshot.has_value());
    EXPECT_EQ(window.screenshot->seconds, 2.5);
    EXPECT_EQ(window.screenshot->file, shot);
    EXPECT_TRUE(window.warnings.empty());
}

// Headless, a level is won only by the autopilot or by scripted pointer input; a run that
// asks for levels with neither never ends by itself, and says so before it starts.
TEST_F(LaunchOptionsTest, HeadlessLevelsWithNothingToWinThemWarn) {
    // The release has no position of its own and is still a valid event. This file holds pointer
    // input, while the next one holds only pause and resume, which win nothing.
    const auto presses = dir.write("presses.events", "1 press 540 960\n2 release\n").string();
    const auto pausesOnly = dir.write("pauses.events", "1 pause\n2 resume\n").string();
    struct Case {
        std::vector<std::string> args;
        bool warns;
    };
    // The warning needs --headless and --levels together, and goes away with either the autopilot
    // or a pointer event. Merely having an events file is not enough, as the second case shows,
    // and a time limit does not silence it.
    const Case cases[] = {
        {{"--headless", "--levels", "2"}, true},
        {{"--headless", "--levels", "2", "--events", pausesOnly}, true},
        {{"--headless", "--levels", "2", "--seconds", "30"}, true},  // ends, but with no level won
        {{"--headless", "--levels", "2", "--autopilot"}, false},
        {{"--headless", "--levels", "2", "--events", presses}, false},
        {{"--headless", "--seconds", "5"}, false},
        {{"--levels", "2"}, false},  // a window: the player wins them
    };
    for (const Case& c : cases) {
        // A key is given in each case, so that the warning about a missing key does not add to the
        // count.
        std::vector<std::string> args{"--secret-key-file", keyFile};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const LaunchOptions o = parsedOk(args);
        // Has to be an ASSERT, because the first warning is indexed just below.
        ASSERT_EQ(o.warnings.size(), c.warns ? 1u : 0u) << ::testing::PrintToString(c.args);
        if (c.warns) {
            EXPECT_EQ(
                o.warnings[0],
                "--levels 2 --headless: without --autopilot or pointer events (--events) no level is won, "
                "so only --seconds, a quit event or a signal ends the run");
        }
    }
}

// Each case is one command line and the start of the error it must give. The temporary files they
// name are written while the locals and the table are being built, before the first parse.
TEST_F(LaunchOptionsTest, WrongOptionsAndValuesAreUsageErrors) {
    const auto plainFile = dir.write("plain.txt", "x").string();
    const auto badEvents = dir.write("bad.events", "0 quit\n\n1 jump\n").string();
    // The closing brace is left out on purpose, to make the JSON invalid.
    const auto badSettings = dir.write("bad.json", "{\"gameId\": 1").string();
    const auto emptyKey = dir.write("empty.key", "").string();
    struct Case {
        std::vector<std::string> args;
        // Only a beginning is compared, so an expected text may stop where the rest is a parser's
        // or the system's own wording, or, for the id with a non-ASCII letter, just before the
        // value is quoted.
        std::string message;  // the error starts with this
    };
    // Numbers are tried on both sides of their limits: 0 and 2147483648 are just outside the range
    // of --game-id, and a value of twenty digits must be refused and not wrap round. For seconds,
    // forms that a general number parser would take, such as 1e3, inf or a leading space, are
    // refused too. A URL with user info is the one URL error here that does not repeat the URL,
    // since that would print the password in it.
    const Case cases[] = {
        {{"--bogus"}, "The following argument was not expected: --bogus"},
        {{"stray"}, "The following argument was not expected: stray"},
        {{"--seconds"}, "--seconds: 1 required"},
        {{"--seconds", "1", "--seconds", "2"}, "--seconds: At Most 1 required but received 2"},
        {{"--headless=maybe"}, "Could not convert: --headless = maybe"},
        {{"--tracker-url", "http://127.0.0.1:8443/tracker"},
         "--tracker-url: 'http://127.0.0.1:8443/tracker' is not a tracker URL: it must use https, not http"},
        {{"--tracker-url", "https://127.0.0.1:8443/"},
         "--tracker-url: 'https://127.0.0.1:8443/' is not a tracker URL: its path must end in \"/tracker\""},
        {{"--tracker-url", "127.0.0.1/tracker"},
         "--tracker-url: '127.0.0.1/tracker' is not a tracker URL: it must start with https://"},
        {{"--tracker-url", "https://u:pw@127.0.0.1/tracker"},
         "--tracker-url: is not a tracker URL: it must not carry user info"},
        {{"--seconds", "abc"}, "--seconds: expected a positive number of seconds, such as 2.5, got 'abc'"},
        {{"--seconds", "0"}, "--seconds: expected a positive number of seconds, such as 2.5, got '0'"},
        {{"--seconds", "-1"}, "--seconds: expected a positive number of seconds, such as 2.5, got '-1'"},
        {{"--seconds=-0.5"}, "--seconds: expected a positive number of seconds, such as 2.5, got '-0.5'"},
        {{"--seconds", "inf"}, "--seconds: expected a positive number of seconds, such as 2.5, got 'inf'"},
        {{"--seconds", "nan"}, "--seconds: expected a positive number of seconds, such as 2.5, got 'nan'"},
        {{"--seconds", "1e3"}, "--seconds: expected a positive number of seconds, such as 2.5, got '1e3'"},
        {{"--seconds", " 2"}, "--seconds: expected a positive number of seconds, such as 2.5, got ' 2'"},
        {{"--ca-file", (dir.path() / "none.pem").string()},
         "--ca-file: " + (dir.path() / "none.pem").string() + ": no such file"},
        {{"--ca-file", dir.path().string()}, "--ca-file: " + dir.path().string() + ": is a directory"},
        {{"--ca-file", ""}, "--ca-file: : no such file"},
        {{"--ca-file", dir.write("empty.pem", "").string()},
         "--ca-file: " + (dir.path() / "empty.pem").string() + ": holds no PEM certificate"},
        {{"--ca-file",
          dir.write("key.pem", "-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n").string()},
         "--ca-file: " + (dir.path() / "key.pem").string() + ": holds no PEM certificate"},
        {{"--ca-file", dir.write("text.pem", "not a certificate\n").string()},
         "--ca-file: " + (dir.path() / "text.pem").string() + ": holds no PEM certificate"},
        {{"--game-id", "0"}, "--game-id: expected a whole number from 1 to 2147483647, got '0'"},
        {{"--game-id", "-5"}, "--game-id: expected a whole number from 1 to 2147483647, got '-5'"},
        {{"--game-id", "2147483648"},
         "--game-id: expected a whole number from 1 to 2147483647, got '2147483648'"},
        {{"--game-id", "99999999999999999999"}, "--game-id: expected a whole number from 1 to 2147483647"},
        {{"--game-id", "1.0"}, "--game-id: expected a whole number from 1 to 2147483647, got '1.0'"},
        {{"--game-id", "x"}, "--game-id: expected a whole number from 1 to 2147483647, got 'x'"},
        {{"--levels", "0"}, "--levels: expected a whole number from 1 to 2147483647, got '0'"},
        {{"--levels", "two"}, "--levels: expected a whole number from 1 to 2147483647, got 'two'"},
        {{"--app-version", ""}, "--app-version: expected a version such as 1.0, got ''"},
        {{"--data-dir", plainFile}, "--data-dir: " + plainFile + ": is not a directory"},
        {{"--data-dir", ""}, "--data-dir: expected a directory, got ''"},
        {{"--device-id", ""}, "--device-id: expected 1 to 64 letters, digits, '.', '_' or '-', got ''"},
        {{"--device-id", "two words"},
         "--device-id: expected 1 to 64 letters, digits, '.', '_' or '-', got 'two words'"},
        {{"--device-id", "a;b"}, "--device-id: expected 1 to 64 letters, digits, '.', '_' or '-', got 'a;b'"},
        {{"--device-id", "caf\xC3\xA9"},
         "--device-id: expected 1 to 64 letters, digits, '.', '_' or '-', got"},
        {{"--device-id", std::string(65, 'f')},
         "--device-id: expected 1 to 64 letters, digits, '.', '_' or '-', got '" + std::string(65, 'f') +
             "'"},
        {{"--screenshot-at", "1"}, "--screenshot-at: At least 2 required but received 1"},
        {{"--headless", "--screenshot-at", "1", "a.png"},
         "--screenshot-at needs the window; it cannot be used with --headless"},
        {{"--screenshot-at", "-1", "a.png"}, "--screenshot-at: expected a time in seconds >= 0, got '-1'"},
        {{"--screenshot-at", "1", "a.jpg"}, "--screenshot-at: the file must be a .png, got 'a.jpg'"},
        {{"--screenshot-at", "1", (dir.path() / "no-dir" / "a.png").string()},
         "--screenshot-at: " + (dir.path() / "no-dir").string() + ": no such directory"},
        {{"--events", badEvents}, badEvents + ":3: unknown event 'jump'"},
        {{"--events", (dir.path() / "none").string()}, "the events file could not be read: "},
        {{"--settings", badSettings}, badSettings + ": not valid JSON: "},
        {{"--settings", (dir.path() / "none.json").string()}, "the settings file could not be read: "},
        {{"--secret-key-file", emptyKey},
         "--secret-key-file: the secret key file could not be read: " + emptyKey + ": the file is empty"},
    };
    for (const Case& c : cases) {
        const std::string message = parsedError(c.args);
        // Prints the arguments with both texts, since the table is one test and a failure would
        // not otherwise tell which case it came from.
        EXPECT_TRUE(message.starts_with(c.message))
            << ::testing::PrintToString(c.args) << "\n got: " << message << "\nwant: " << c.message;
    }
}

// An option added to the parser has to be added to the list here by hand; the loop only proves
// that the names listed are in the help text.
TEST_F(LaunchOptionsTest, HelpListsEveryOption) {
    auto result = parse({"--help"});
    ASSERT_TRUE(std::holds_alternative<LaunchHelp>(result));
    const std::string& text = std::get<LaunchHelp>(result).text;
    EXPECT_NE(text.find("Usage: skydive [OPTIONS]"), std::string::npos);
    for (const char* option :
         {"--headless", "--data-dir", "--tracker-url", "--ca-file", "--game-id", "--secret-key-file",
          "--app-version", "--seconds", "--debug-log", "--offline", "--events", "--settings", "--levels",
          "--autopilot", "--screenshot-at", "--device-id"}) {
        EXPECT_NE(text.find(option), std::string::npos) << option;
    }
    // Help wins even beside another valid option, and the short form works like the long one.
    EXPECT_TRUE(std::holds_alternative<LaunchHelp>(parse({"--seconds", "1", "-h"})));

    // The full text shown for a wrong command line: the program's name before the message, then
    // the usage line and the pointer to --help, each on its own line.
    const std::string usage = usageErrorText(LaunchError{"--seconds: bad"});
    EXPECT_EQ(usage,
              "skydive: --seconds: bad\nUsage: skydive [OPTIONS]\nRun with --help for more information.\n");
}

// Parses the same file twice, first alone and then with options that replace its values, so that
// both the filling in and the overriding are seen on the same members.
TEST_F(LaunchOptionsTest, SettingsFileFillsInAndTheCommandLineOverrides) {
    // The certificate and key are named without a directory and are found beside the settings
    // file, where the fixture has written them, and not in the working directory.
    const auto settings = dir.write("settings.json", R"({
        "gameId": 7, "trackerUrl": "https://127.0.0.1:7443/tracker", "caFile": "ca.pem",
        "secretKeyFile": "key.txt", "appVersion": "2.5",
        "gameSettings": {"AppStoreId": "store-7", "PersistentProgressEnabled": true}})")
                              .string();

    const LaunchOptions fromFile = parsedOk({"--settings", settings});
    EXPECT_EQ(fromFile.settingsFile, settings);
    EXPECT_EQ(fromFile.gameId, 7);
    EXPECT_EQ(fromFile.trackerUrl, "https://127.0.0.1:7443/tracker");
    EXPECT_EQ(fromFile.caFile, dir.path() / "ca.pem");
    EXPECT_EQ(fromFile.secretKey.reveal(), kSecret);
    EXPECT_EQ(fromFile.appVersion, "2.5");
    // The file sets the store id and the first switch; the other two keep their defaults, so the
    // last one is still on.
    EXPECT_EQ(fromFile.gameSettings, (LaunchGameSettings{"store-7", true, false, true}));

    // The same certificate under another name: only the path can show which of the two was chosen.
    const auto otherCa = dir.write("other-ca.pem", std::string(kCaPem)).string();
    const auto otherKey = dir.write("other.key", "other-key\n").string();
    const LaunchOptions overridden =
        parsedOk({"--settings", settings, "--game-id", "9", "--tracker-url", "https://127.0.0.1:1/tracker",
                  "--ca-file", otherCa, "--secret-key-file", otherKey, "--app-version", "3.0"});
    EXPECT_EQ(overridden.gameId, 9);
    EXPECT_EQ(overridden.trackerUrl, "https://127.0.0.1:1/tracker");
    EXPECT_EQ(overridden.caFile, otherCa);
    EXPECT_EQ(overridden.secretKey.reveal(), "other-key");
    EXPECT_EQ(overridden.appVersion, "3.0");
    EXPECT_EQ(overridden.gameSettings, fromFile.gameSettings) << "only the file sets the game settings";
}

// An error in a value from the file is led by the file's path and the member's name in quotes,
// where a command line error is led by the option, so the player can tell which of the two to
// correct.
TEST_F(LaunchOptionsTest, BadValuesFromTheSettingsFileNameTheirMember) {
    struct Case {
        std::string json;
        std::string message;  // after the file name
    };
    const Case cases[] = {
        {R"({"trackerUrl": "http://127.0.0.1/tracker"})",
         ": \"trackerUrl\": 'http://127.0.0.1/tracker' is not a tracker URL: it must use https, not http"},
        {R"({"caFile": "missing.pem"})", ": \"caFile\": "},
        {R"({"appVersion": ""})", ": \"appVersion\": expected a version such as 1.0, got ''"},
        {R"({"secretKeyFile": "missing.key"})",
         ": \"secretKeyFile\": the secret key file could not be read: "},
    };
    for (const Case& c : cases) {
        // The same file name is written again for each case, so every parse must read the file
        // anew.
        const auto settings = dir.write("s.json", c.json).string();
        const std::string message = parsedError({"--settings", settings});
        // The path of the missing certificate and the reason for the missing key file are not
        // compared, only the file and member that lead to them.
        EXPECT_TRUE(message.starts_with(settings + c.message)) << message;
    }
    // A bad member that the command line replaces is never looked at.
    const auto settings = dir.write("s.json", R"({"trackerUrl": "http://x/tracker"})").string();
    EXPECT_EQ(parsedOk({"--settings", settings, "--tracker-url", "https://127.0.0.1/tracker"}).trackerUrl,
              "https://127.0.0.1/tracker");
}

// Adds one source at a time, with the settings file as the weakest and the option as the
// strongest. The environment set in one step stays for the next, so the order of the steps
// matters.
TEST_F(LaunchOptionsTest, SecretKeyComesFromTheFileThenTheEnvironmentThenTheSettings) {
    const auto settingsKey = dir.write("settings.key", "from-settings\n").string();
    const auto settings = dir.write("settings.json", R"({"secretKeyFile": "settings.key"})").string();

    EXPECT_EQ(parsedOk({"--settings", settings}).secretKey.reveal(), "from-settings");
    // Written with a line end, which must be dropped just as it is for a key file.
    environment["SKYDIVE_SECRET_KEY"] = "from-env\n";
    EXPECT_EQ(parsedOk({"--settings", settings}).secretKey.reveal(), "from-env");
    EXPECT_EQ(parsedOk({}).secretKey.reveal(), "from-env");
    EXPECT_TRUE(parsedOk({}).warnings.empty());
    // All three sources are present at this point, and the file named on the command line wins.
    EXPECT_EQ(parsedOk({"--settings", settings, "--secret-key-file", keyFile}).secretKey.reveal(), kSecret);

    // Two spaces leave nothing once trimmed, so the variable counts as not set and the warning
    // about a missing key comes back.
    environment["SKYDIVE_SECRET_KEY"] = "  ";
    const LaunchOptions blank = parsedOk({});
    EXPECT_TRUE(blank.secretKey.empty()) << "a blank variable counts as none";
    EXPECT_EQ(blank.warnings.size(), 1u);
}

// Collects failures that have the key close at hand: in the key file itself, in the settings, or
// already read when another option is refused. In each, neither the message nor the usage text
// built from it may contain the key.
TEST_F(LaunchOptionsTest, TheKeyAndTheKeyFileNeverShowInMessages) {
    const std::string secret(kSecret);
    // Set for the whole test, so the failing parses have a key in the environment as well.
    environment["SKYDIVE_SECRET_KEY"] = secret;
    // The first line is blank and the key is on the second, which makes the file an error and not
    // a key.
    const auto blankFirst = dir.write("blank-first.key", "\n" + secret + "\n").string();
    // The key followed by 5000 more characters, so a message that quoted even the start of the
    // file would give it away.
    const auto overlong = dir.write("long.key", secret + std::string(5000, 'x')).string();
    // The raw string pieces join into a complete object with the key itself as a member. Settings
    // may name a key file but not hold the key, so this is refused.
    const auto keyInSettings = dir.write("key-in.json", R"({"secretKey": ")" + secret + R"("})").string();
    // The same object cut off inside the string, since a JSON parser's message can quote the text
    // it stopped at.
    const auto brokenSettings = dir.write("broken.json", R"({"secretKey": ")" + secret).string();
    // The first word stands where a time belongs. It is only a part of the key, so this file is
    // checked apart from the list, by how its message begins.
    const auto keyAsEvents = dir.write("key-as.events", "tr4cker-s3cret quit\n").string();
    const std::vector<std::vector<std::string>> failing{
        {"--secret-key-file", blankFirst},
        {"--secret-key-file", overlong},
        {"--secret-key-file", keyFile, "--tracker-url", "http://127.0.0.1/tracker"},
        {"--secret-key-file", keyFile, "--seconds", "0"},
        {"--secret-key-file", keyFile, "--ca-file", "/nonexistent.pem"},
        {"--settings", keyInSettings},
        {"--settings", brokenSettings},
        {"--secret-key-file", dir.path().string()},
    };
    for (const auto& args : failing) {
        const std::string message = parsedError(args);
        // An empty message contains no key either, so without this check a parse that wrongly
        // succeeded would satisfy the searches below.
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(message.find(secret), std::string::npos) << message;
        EXPECT_EQ(usageErrorText(LaunchError{message}).find(secret), std::string::npos);
    }
    EXPECT_TRUE(parsedError({"--events", keyAsEvents}).starts_with(keyAsEvents + ":1: bad time"));

    // A successful launch holds the key, and printing the options' key still hides it.
    const LaunchOptions o = parsedOk({"--secret-key-file", keyFile});
    // The key is printed first and the warnings after it, so the comparison with the placeholder
    // alone also shows that this launch gave no warnings.
    std::ostringstream out;
    out << o.secretKey;
    for (const std::string& w : o.warnings) out << w;
    EXPECT_EQ(out.str(), "<redacted>");
    // gtest prints values this way when a comparison fails, so the key must stay hidden on that
    // path as well as through the stream operator.
    EXPECT_EQ(::testing::PrintToString(o.secretKey).find(secret), std::string::npos);
}

// Each step takes away one source: an absolute XDG_DATA_HOME, then a relative one that falls back
// to HOME, then an empty environment in which only the option is left.
TEST_F(LaunchOptionsTest, DataDirFollowsXdgThenHome) {
    environment["XDG_DATA_HOME"] = "/xdg/data";
    EXPECT_EQ(parsedOk({}).dataDir, std::filesystem::path("/xdg/data/skydive"));
    environment["XDG_DATA_HOME"] = "relative/data";  // ignored, as XDG asks
    EXPECT_EQ(parsedOk({}).dataDir, std::filesystem::path("/home/player/.local/share/skydive"));
    // Removes HOME too, which the fixture had set, so no default can be worked out.
    environment.clear();
    EXPECT_EQ(parsedError({}), "no data directory: give --data-dir, or set XDG_DATA_HOME or HOME");
    // A relative directory is kept as given when it comes from the option, unlike one from
    // XDG_DATA_HOME, and needs no environment.
    EXPECT_EQ(parsedOk({"--data-dir", "rel/dir"}).dataDir, std::filesystem::path("rel/dir"));
}

// Calls the check by itself; null means the URL is accepted. The good ones cover an upper-case
// scheme, a missing port, a bracketed IPv6 host, a longer path and 65535, the highest port.
TEST(TrackerUrl, AcceptsHttpsUrlsWhosePathEndsInTracker) {
    for (const char* url :
         {"https://127.0.0.1:8443/tracker", "https://127.0.0.1/tracker", "HTTPS://127.0.0.1/a/b/tracker",
          "https://[::1]:8443/tracker", "https://localhost:65535/tracker"}) {
        EXPECT_EQ(trackerUrlProblem(url), std::nullopt) << url;
    }
    struct Case {
        const char* url;
        // The bare reason, without the option's name or the URL, which the parser puts in front
        // when it reports the error.
        const char* problem;
    };
    // Several are one step away from a good URL: port 65536 is one too high, a trailing slash
    // moves the end of the path, and "/mytracker" ends in the right letters but not in a whole
    // segment of that name.
    const Case cases[] = {
        {"http://127.0.0.1/tracker", "it must use https, not http"},
        {"ftp://127.0.0.1/tracker", "it must start with https://"},
        {"", "it must start with https://"},
        {"https:///tracker", "it has no host"},
        {"https://:8443/tracker", "it has no host"},
        {"https://[]:8443/tracker", "it has no host"},
        {"https://[::1/tracker", "its IPv6 host has no closing ']'"},
        {"https://127.0.0.1:0/tracker", "it has a bad port '0'"},
        {"https://127.0.0.1:65536/tracker", "it has a bad port '65536'"},
        {"https://127.0.0.1:x/tracker", "it has a bad port 'x'"},
        {"https://127.0.0.1/tracker/", "its path must end in \"/tracker\""},
        {"https://127.0.0.1/tracker?x=1", "it must not have a query or fragment"},
        {"https://127.0.0.1/tracker#top", "it must not have a query or fragment"},
        {"https://127.0.0.1/mytracker", "its path must end in \"/tracker\""},
        {"https://127.0.0.1", "its path must end in \"/tracker\""},
        {"https://127.0.0.1/tra cker", "it contains white space or control characters"},
        {"https://127.0.0.1/tracker\n", "it contains white space or control characters"},
        {"https://user@127.0.0.1/tracker", "it must not carry user info"},
    };
    for (const Case& c : cases) EXPECT_EQ(trackerUrlProblem(c.url), c.problem) << c.url;
}
