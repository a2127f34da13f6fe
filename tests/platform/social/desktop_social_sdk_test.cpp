#include "platform/social/desktop_social_sdk.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/social/recording_social_sdk.hpp"
#include "platform/social/social_sdk.hpp"
#include "tests/support/temp_dir.hpp"

namespace platform {
namespace {

// A file that does not exist gives an empty list, because the stream fails at once. A blank or
// broken line makes parse throw and fails the test, so the returned size counts well-formed
// events.
std::vector<nlohmann::json> readLines(const std::filesystem::path& file) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

class DesktopSocialSdkTest : public ::testing::Test {
protected:
    // Runs while the fixture's members are still being built, so it must not read any member
    // declared after it is called.
    EngineConfig config() {
        EngineConfig c;
        c.startUtc = DateTime::fromCivil(2026, 12, 23, 8, 0, 0);
        return c;
    }
    // Declared ahead of the engine, so it is built first and destroyed last.
    ConsoleCapture console;
    Engine engine{config()};
    testsupport::TempDir dir;
};

TEST_F(DesktopSocialSdkTest, InitializesAtOnceAndAppendsOneLinePerEvent) {
    DesktopSocialSdk sdk(dir.path() / "install");  // made on the first event
    EXPECT_FALSE(sdk.isInitialized());
    bool completed = false;
    // The flag copies isInitialized() from inside the callback, so it proves two things: the
    // callback ran before init returned, and the state was already set by then.
    sdk.init([&] { completed = sdk.isInitialized(); }, [](bool) {});
    EXPECT_TRUE(completed);  // inside init
    sdk.setAdvertiserTrackingEnabled(true);
    sdk.activateApp();
    EXPECT_TRUE(sdk.isActivated());

    sdk.logAppEvent("FB_FirstOpen", std::nullopt, nullptr);
    // The quotes and the newline need escaping: a raw newline would split the event over two lines
    // and readLines would throw.
    const SocialEventParameters parameters{{"item", std::string("wings \"gold\"\n")},
                                           {"level", std::int64_t{2}},
                                           {"ratio", 0.5},
                                           {"first", true}};
    sdk.logAppEvent("Purchase", 1.99f, &parameters);

    EXPECT_EQ(sdk.eventsFile(), dir.path() / "install" / "social-events.jsonl");
    const auto lines = readLines(sdk.eventsFile());
    ASSERT_EQ(lines.size(), 2u);
    const std::int64_t at = DateTime::fromCivil(2026, 12, 23, 8, 0, 0).toUnixMilliseconds();
    EXPECT_EQ(lines[0],
              (nlohmann::json{{"event", "FB_FirstOpen"}, {"advertiserTracking", true}, {"utcMs", at}}));
    EXPECT_EQ(lines[1]["event"], "Purchase");
    // Widened to double, 1.99f is 1.9900000095..., so "1.99" shows that the float's own short form
    // was written.
    EXPECT_EQ(lines[1]["valueToSum"].dump(), "1.99");
    EXPECT_EQ(lines[1]["parameters"],
              (nlohmann::json{{"item", "wings \"gold\"\n"}, {"level", 2}, {"ratio", 0.5}, {"first", true}}));
    EXPECT_FALSE(lines[0].contains("valueToSum"));
    EXPECT_FALSE(lines[0].contains("parameters"));
}

TEST_F(DesktopSocialSdkTest, BytesThatAreNotTextAndNonFiniteValuesStillMakeALine) {
    DesktopSocialSdk sdk(dir.path());
    sdk.init({}, {});
    // The byte FF cannot occur in UTF-8 and comes back as U+FFFD, the bytes EF BF BD. JSON has no
    // infinity, so the value is kept as null.
    sdk.logAppEvent(std::string("bad\xff", 4), std::numeric_limits<float>::infinity(), nullptr);
    const auto lines = readLines(sdk.eventsFile());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["event"], "bad\xEF\xBF\xBD");
    EXPECT_TRUE(lines[0]["valueToSum"].is_null());
}

TEST_F(DesktopSocialSdkTest, RefusesEventsBeforeInitAndKeepsNothingWithoutADirectory) {
    DesktopSocialSdk sdk(dir.path());
    sdk.logAppEvent("Early", std::nullopt, nullptr);
    EXPECT_TRUE(console.contains(LogChannel::Error, "Social SDK: app event \"Early\" before init; dropped"));
    EXPECT_FALSE(std::filesystem::exists(sdk.eventsFile()));

    DesktopSocialSdk nowhere;
    nowhere.init({}, {});
    // Two events give one message: the lack of a directory is told once, not per event.
    nowhere.logAppEvent("A", std::nullopt, nullptr);
    nowhere.logAppEvent("B", std::nullopt, nullptr);
    EXPECT_EQ(console.count("Social SDK: no data directory; app events are not kept"), 1u);
    EXPECT_TRUE(nowhere.eventsFile().empty());
}

TEST_F(DesktopSocialSdkTest, UnwritableDirectoryIsAnErrorNotACrash) {
    const auto blocker = dir.path() / "file";
    // The temporary stream closes at the end of this statement. A regular file now holds the name,
    // so no directory can be made there.
    std::ofstream(blocker) << "not a directory";
    DesktopSocialSdk sdk(blocker);
    sdk.init({}, {});
    sdk.logAppEvent("Lost", std::nullopt, nullptr);
    EXPECT_TRUE(console.contains(LogChannel::Error, "Social SDK: cannot append to"));
}

TEST_F(DesktopSocialSdkTest, EngineHoldsOneSdkDesktopUnlessSet) {
    EXPECT_NE(dynamic_cast<DesktopSocialSdk*>(&Social::sdk()), nullptr);
    auto fake = std::make_unique<RecordingSocialSdk>();
    // Taken before the move, which empties the unique_ptr. It must not be used after
    // setSdk(nullptr) below.
    RecordingSocialSdk* recording = fake.get();
    Social::setSdk(std::move(fake));
    EXPECT_EQ(&Social::sdk(), recording);
    Social::setSdk(nullptr);
    EXPECT_NE(dynamic_cast<DesktopSocialSdk*>(&Social::sdk()), nullptr);
}

TEST(RecordingSocialSdk, RecordsCallsAndLetsTheTestEndInit) {
    RecordingSocialSdk sdk;
    sdk.setInitCompletesAtOnce(false);
    int completions = 0;
    bool shown = true;
    sdk.init([&] { ++completions; }, [&](bool isGameShown) { shown = isGameShown; });
    EXPECT_FALSE(sdk.isInitialized());
    EXPECT_EQ(completions, 0);
    // The result tells whether an init was pending. The callback runs although the SDK stays
    // uninitialised: completion means finished, not succeeded.
    EXPECT_TRUE(sdk.completeInit(false));
    EXPECT_FALSE(sdk.isInitialized());
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(sdk.completeInit(true));  // nothing pends any more
    // Passes its argument to init's second callback; shown starts true, so false proves the call
    // arrived.
    EXPECT_TRUE(sdk.hideGame(false));
    EXPECT_FALSE(shown);
    sdk.setAdvertiserTrackingEnabled(false);
    sdk.activateApp();
    const SocialEventParameters parameters{{"k", std::string("v")}};
    sdk.logAppEvent("E", 2.0f, &parameters);
    EXPECT_EQ(sdk.callNames(), (std::vector<std::string>{"init", "tracking:false", "activate", "E"}));
    EXPECT_EQ(sdk.calls().back().parameters, parameters);
    EXPECT_EQ(sdk.calls().back().valueToSum, 2.0f);
    EXPECT_EQ(sdk.loggedEvents(), std::vector<std::string>{"E"});
}

}  // namespace
}  // namespace platform
