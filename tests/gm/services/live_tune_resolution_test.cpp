// The controller turns each applied quality setting into a screen resolution:
// the size at start times (setting + 8) / 18.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gm/nvx_gm_controller_base.hpp"
#include "platform/app/screen.hpp"
#include "tests/support/live_tune_test_support.hpp"

using NuvixGM::NvxGmControllerBase;
using platform::Screen;

namespace {

struct ResolutionCase {
    int initialWidth;
    int initialHeight;
    int qualitySetting;
    int width;
    int height;
    bool changed;
};

class LiveTuneResolutionTest : public testsupport::LiveTuneClientTest {};

TEST_F(LiveTuneResolutionTest, ScalesTheSizeAtStartAndTellsOnlyAboutChanges) {
    const ResolutionCase cases[] = {
        {1080, 2340, 1, 540, 1170, true},
        {1080, 2340, 10, 1080, 2340, false},  // applied again at 10: the size at start, no event
        {1080, 2340, 5, 780, 1690, true},     // 0.7222222
        {1081, 2341, 1, 540, 1170, true},     // 540.5 and 1170.5 go to the even neighbours
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.initialWidth) + " x " + std::to_string(c.initialHeight) + " at " +
                     std::to_string(c.qualitySetting));
        console.clear();
        startClient(c.qualitySetting, 50, [&] {
            Screen::setCurrentResolution({c.initialWidth, c.initialHeight, 60});
        });
        std::vector<std::pair<int, int>> changes;
        NvxGmControllerBase::ResolutionChanged().add([&](int w, int h) { changes.emplace_back(w, h); });
        const std::uint64_t requestsBefore = Screen::resolutionRequests();
        ASSERT_TRUE(startedUp());
        EXPECT_EQ(tune().InitialWidth(), c.initialWidth);
        EXPECT_EQ(tune().InitialHeight(), c.initialHeight);
        EXPECT_EQ(applied, std::vector<int>{c.qualitySetting});
        EXPECT_EQ(Screen::resolutionRequests(), requestsBefore + 1);
        EXPECT_EQ(Screen::width(), c.width);
        EXPECT_EQ(Screen::height(), c.height);
        EXPECT_TRUE(Screen::fullScreen());
        EXPECT_EQ(changes.empty(), !c.changed);
        if (c.changed) {
            EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{c.width, c.height}}));
        }
        EXPECT_EQ(linesWith("[DEBUG] [NvxGmController] : Resolution is set. W: " + std::to_string(c.width) +
                            ", H: " + std::to_string(c.height))
                      .size(),
                  1u)
            << console.joined();
        EXPECT_EQ(linesWith("Resolution is changed!").size(), c.changed ? 1u : 0u);
    }
}

TEST_F(LiveTuneResolutionTest, ComparedWithTheSizeAtStartNotWithTheLastOne) {
    startClient(1, 50, [] { Screen::setCurrentResolution({1080, 2340, 60}); });
    std::vector<std::pair<int, int>> changes;
    NvxGmControllerBase::ResolutionChanged().add([&](int w, int h) { changes.emplace_back(w, h); });
    ASSERT_TRUE(startedUp());
    // The first snapshot is the baseline; the second (50 -> 25 at setting 1) has gone too bad:
    // the midpoint of 10 and 1, 5.5, goes to 6.
    ASSERT_TRUE(snapshot(1, 50));
    tune().ApplyResult();
    ASSERT_TRUE(snapshot(1, 25));
    tune().ApplyResult();
    EXPECT_EQ(applied, (std::vector<int>{1, 6}));
    // 14 / 18 of the size at start, not of 540 x 1170.
    EXPECT_EQ(Screen::width(), 840);
    EXPECT_EQ(Screen::height(), 1820);
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{540, 1170}, {840, 1820}}));
}

}  // namespace
