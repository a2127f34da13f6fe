// The A/B comparison's statistics: a two-proportion z-test against group 1.
#include "tracker/dashboard/ab_test.hpp"

#include <gtest/gtest.h>

namespace tracker::dashboard {
namespace {

TEST(ProportionTest, MatchesTheTwoProportionZTest) {
    // Worked by hand: pooled standard error for z, unpooled for the interval.
    const struct {
        std::int64_t ca, na, cb, nb;
        double difference, low, high, pValue;
    } cases[] = {
        // p = 0.55, pooled SE = 0.070356, z = 1.42134; unpooled SE = 0.07.
        {50, 100, 60, 100, 0.10, -0.037197, 0.237197, 0.155218},
        // p = 0.5, pooled SE = 0.05, z = -2; unpooled SE = 0.0497494.
        {110, 200, 90, 200, -0.10, -0.197507, -0.002493, 0.045500},
        {15, 30, 15, 30, 0.0, -0.253030, 0.253030, 1.0},
    };
    for (const auto& c : cases) {
        const auto t = compareProportions(c.ca, c.na, c.cb, c.nb);
        ASSERT_TRUE(t) << c.ca << "/" << c.na << " vs " << c.cb << "/" << c.nb;
        EXPECT_NEAR(t->difference, c.difference, 1e-9);
        EXPECT_NEAR(t->ci95[0], c.low, 1e-5);
        EXPECT_NEAR(t->ci95[1], c.high, 1e-5);
        EXPECT_NEAR(t->pValue, c.pValue, 1e-5);
    }
}

TEST(ProportionTest, GivesNoFigureOnTooFewPlayers) {
    const struct {
        std::int64_t ca, na, cb, nb;
    } tooFew[] = {
        {10, 29, 10, 100},   // a group under kAbMinPlayers
        {4, 100, 50, 100},   // under kAbMinOutcomes completions
        {96, 100, 50, 100},  // under kAbMinOutcomes who did not complete
        {50, 100, 0, 0},
    };
    for (const auto& c : tooFew) {
        EXPECT_FALSE(compareProportions(c.ca, c.na, c.cb, c.nb))
            << c.ca << "/" << c.na << " vs " << c.cb << "/" << c.nb;
    }
    EXPECT_TRUE(compareProportions(5, kAbMinPlayers, 25, kAbMinPlayers));
}

TEST(AbGroups, CompareEveryStepOfEveryGroupWithGroupOne) {
    AbCounts counts;
    counts.players = {40, 40};
    counts.steps = {{1, "L001", 30, 1}, {2, "L001", 20, 2}, {2, "L002", 6, 5}};
    const auto groups = compareGroups(counts);
    ASSERT_EQ(groups.size(), 2u);
    ASSERT_EQ(groups[0].steps.size(), 2u) << "a step only group 2 reached is there for group 1 too";
    EXPECT_EQ(groups[0].steps[1].stepName, "L002");
    EXPECT_EQ(groups[0].steps[1].completers, 0);
    EXPECT_FALSE(groups[0].steps[0].versusFirst) << "group 1 is the baseline";
    ASSERT_TRUE(groups[1].steps[0].versusFirst);
    EXPECT_DOUBLE_EQ(groups[1].steps[0].versusFirst->difference, 20.0 / 40 - 30.0 / 40);
    EXPECT_FALSE(groups[1].steps[1].versusFirst) << "no completion at all in group 1";
}

}  // namespace
}  // namespace tracker::dashboard
