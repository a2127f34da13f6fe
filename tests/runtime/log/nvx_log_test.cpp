/*
 * Checks which messages a logger lets through, to which console channel they go and how a line is
 * put together. Each test writes through an NvxLog and reads the result back from a console
 * capture. Two gates decide whether a line appears: the static IsDebugModeOn switch shared by all
 * loggers, and the threshold each logger has of its own.
 */
#include "runtime/log/nvx_log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/console.hpp"

using NuvixLog::DebugLevels;
using NuvixLog::NvxLog;
using platform::ConsoleCapture;
using platform::LogChannel;

namespace {

// The switch is static and would outlive a test, so the fixture turns it on for each test and off
// again afterwards.
class NvxLogTest : public ::testing::Test {
protected:
    NvxLogTest() { NvxLog::IsDebugModeOn = true; }
    ~NvxLogTest() override { NvxLog::IsDebugModeOn = false; }

    // One message of each kind, "d", "i", "w", "e"; returns the texts that were written.
    std::vector<std::string> writeAll(const NvxLog& log) {
        console.clear();
        log.Debug("d");
        log.Info("i");
        log.Warning("w");
        log.Error("e");
        std::vector<std::string> texts;
        // The messages are one character long and end the line, so the last character tells which
        // one it was, whatever stands before it.
        for (const auto& line : console.lines()) texts.push_back(line.text.substr(line.text.size() - 1));
        return texts;
    }

    ConsoleCapture console;
};

struct ThresholdCase {
    DebugLevels threshold;
    std::vector<std::string> shown;
};

}  // namespace

TEST_F(NvxLogTest, MessagesAtOrAboveTheThresholdAreShown) {
    // None lets everything through, like Debug. Exception and Error both leave just the error, and
    // Special holds back even that.
    const ThresholdCase cases[] = {
        {DebugLevels::None, {"d", "i", "w", "e"}},
        {DebugLevels::Debug, {"d", "i", "w", "e"}},
        {DebugLevels::Info, {"i", "w", "e"}},
        {DebugLevels::Warning, {"w", "e"}},
        {DebugLevels::Exception, {"e"}},
        {DebugLevels::Error, {"e"}},
        {DebugLevels::Special, {}},
    };
    for (const auto& c : cases) {
        NvxLog log("C", c.threshold);
        EXPECT_EQ(writeAll(log), c.shown) << "threshold " << static_cast<int>(c.threshold);
    }
}

TEST_F(NvxLogTest, EachLevelGoesToItsChannel) {
    NvxLog log("C", DebugLevels::None);
    log.Debug("abc");
    log.Info("abc");
    log.Warning("abc");
    log.Error("abc");
    // Stops the test before the loop below could index past the end of a shorter list.
    ASSERT_EQ(console.lines().size(), 4u);
    // A debug message shares the Warning channel with warnings, and the [DEBUG] mark tells them
    // apart.
    const std::pair<LogChannel, std::string> expected[] = {
        {LogChannel::Warning, "[DEBUG] [C] : abc"},
        {LogChannel::Info, "[C] : abc"},
        {LogChannel::Warning, "[C] : abc"},
        {LogChannel::Error, "[C] : abc"},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(console.lines()[i].channel, expected[i].first);
        EXPECT_EQ(console.lines()[i].text, expected[i].second);
    }
}

// The space before the colon belongs to the component part, "[C] ". A prefix adds none, so "[P]"
// is followed directly by the colon, and with neither part the line begins with ": ". An empty
// prefix counts as no prefix.
TEST_F(NvxLogTest, LineIsComponentThenPrefixThenColon) {
    const struct {
        const char* component;
        std::string_view prefix;
        const char* line;
    } cases[] = {
        {"CoroutineController", {}, "[CoroutineController] : abc"},
        {"CoroutineController", "", "[CoroutineController] : abc"},
        {"NvxGmController", "ApplyQualitySettings", "[NvxGmController] [ApplyQualitySettings]: abc"},
        {"", {}, ": abc"},
        {"", "P", "[P]: abc"},
    };
    for (const auto& c : cases) {
        console.clear();
        NvxLog(c.component, DebugLevels::None).Info("abc", c.prefix);
        ASSERT_EQ(console.lines().size(), 1u);
        EXPECT_EQ(console.lines()[0].text, c.line);
    }
}

TEST_F(NvxLogTest, NothingIsWrittenWithTheSwitchOffAndItTakesEffectAtOnce) {
    NvxLog log("C", DebugLevels::None);
    // The same logger is used on both sides of the change, which shows that the switch is read at
    // each message and not stored at construction.
    NvxLog::IsDebugModeOn = false;
    EXPECT_TRUE(writeAll(log).empty());
    NvxLog::IsDebugModeOn = true;
    EXPECT_EQ(writeAll(log).size(), 4u);
}

TEST_F(NvxLogTest, ComponentNameIsBracketedOrEmpty) {
    NvxLog log;
    EXPECT_EQ(log.ComponentName(), "");
    log.SetComponentName("NvxGm");
    EXPECT_EQ(log.ComponentName(), "[NvxGm] ");
    // The threshold can be changed on a living logger and applies from the next message on.
    log.DebugLevel = DebugLevels::Error;
    log.Warning("dropped");
    log.Error("kept");
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_EQ(console.lines()[0].text, "[NvxGm] : kept");
}
