#include "gm/services/nvx_gm_player_progress.hpp"

#include <gtest/gtest.h>

#include "tests/gm/services/services_test_support.hpp"

using NuvixGM::NvxGm;

namespace {

using PlayerProgressTest = gm_test::ServiceTest;

TEST_F(PlayerProgressTest, TrackingFollowsTheServerOnceInitialized) {
    const struct {
        const char* settings;
        bool tracked;
    } cases[] = {
        {R"({"trackProgress":true})", true}, {R"({"trackProgress":false})", false}, {"{}", false}};
    for (const auto& c : cases) {
        platform::Engine fresh;
        createHub(true);
        ASSERT_NE(NvxGm::PlayerProgress(), nullptr);
        EXPECT_FALSE(NvxGm::PlayerProgress()->IsTrackProgressActive());
        EXPECT_TRUE(NvxGm::PlayerProgress()->IsPersistent());
        initialize(c.settings);
        EXPECT_EQ(NvxGm::PlayerProgress()->IsTrackProgressActive(), c.tracked) << c.settings;
    }
}

}  // namespace
