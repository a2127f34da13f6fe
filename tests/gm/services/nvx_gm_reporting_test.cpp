#include "gm/services/nvx_gm_reporting.hpp"

#include <gtest/gtest.h>

#include "tests/gm/services/services_test_support.hpp"

using NuvixGM::NvxGm;

namespace {

using ReportingTest = gm_test::ServiceTest;

TEST_F(ReportingTest, TheSessionStartsWithTheHub) {
    createHub();
    ASSERT_NE(NvxGm::Reporting(), nullptr);
    EXPECT_FALSE(console.contains("Initial session date set!"));
    initialize("{}");
    EXPECT_EQ(console.count("[DEBUG] [NvxGm] : Initial session date set!"), 1u);
}

}  // namespace
