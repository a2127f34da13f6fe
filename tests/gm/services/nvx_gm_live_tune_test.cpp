#include "gm/services/nvx_gm_live_tune.hpp"

#include <gtest/gtest.h>

#include "platform/app/screen.hpp"
#include "platform/prefs/prefs.hpp"
#include "tests/gm/services/services_test_support.hpp"

using NuvixGM::NvxGm;
using platform::Prefs;

namespace {

using LiveTuneTest = gm_test::ServiceTest;

TEST_F(LiveTuneTest, RecordsTheScreenSizeOnceTheHubIsInitialized) {
    platform::Screen::setCurrentResolution({1080, 2340, 60});
    createHub();
    ASSERT_NE(NvxGm::LiveTune(), nullptr);
    EXPECT_EQ(NvxGm::LiveTune()->InitialWidth(), 0);
    initialize(R"({"liveTuneEnabled":true})");
    EXPECT_EQ(NvxGm::LiveTune()->InitialWidth(), 1080);
    EXPECT_EQ(NvxGm::LiveTune()->InitialHeight(), 2340);
    EXPECT_TRUE(NvxGm::LiveTune()->IsLiveTuneEnabled());
    EXPECT_FALSE(Prefs::hasKey("LiveTuneEnabled"));  // reading does not store
}

TEST_F(LiveTuneTest, EitherSwitchOffKeepsItInactive) {
    const struct {
        const char* name;
        int stored;  // -1: absent
        bool server;
        bool enabled;
    } cases[] = {
        {"both on", -1, true, true}, {"server off", -1, false, false}, {"stored 0", 0, true, false},
        {"stored 1", 1, true, true}, {"stored 2", 2, true, false},
    };
    for (const auto& c : cases) {
        platform::Engine fresh;
        platform::Screen::setCurrentResolution({1080, 2340, 60});
        if (c.stored >= 0) Prefs::setInt("LiveTuneEnabled", c.stored);
        createHub();
        initialize(c.server ? R"({"liveTuneEnabled":true})" : "{}");
        EXPECT_EQ(NvxGm::LiveTune()->IsLiveTuneEnabled(), c.enabled) << c.name;
        EXPECT_EQ(NvxGm::LiveTune()->InitialWidth(), c.enabled ? 1080 : 0) << c.name;
    }
}

TEST_F(LiveTuneTest, TheLocalSwitchIsStored) {
    createHub();
    initialize(R"({"liveTuneEnabled":true})");
    NvxGm::LiveTune()->SetIsLiveTuneEnabled(false);
    EXPECT_EQ(Prefs::getInt("LiveTuneEnabled", -1), 0);
    EXPECT_FALSE(NvxGm::LiveTune()->IsLiveTuneEnabled());
    NvxGm::LiveTune()->SetIsLiveTuneEnabled(true);
    EXPECT_EQ(Prefs::getInt("LiveTuneEnabled", -1), 1);
    EXPECT_TRUE(NvxGm::LiveTune()->IsLiveTuneEnabled());
}

}  // namespace
