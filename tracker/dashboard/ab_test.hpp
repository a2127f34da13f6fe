#pragma once
// An A/B test's groups compared with group 1, step by step: the share of a group's players
// who completed the step, and against group 1 the difference with a 95 % confidence
// interval (unpooled standard error) and a two-sided p-value of the two-proportion z-test
// (pooled standard error). No figure is given on too few players.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tracker::dashboard {

// Before any comparison: this many players in each of the two groups, and in each group at
// least this many players who completed the step and this many who did not.
inline constexpr std::int64_t kAbMinPlayers = 30;
inline constexpr std::int64_t kAbMinOutcomes = 5;

struct ProportionTest {
    double difference = 0;  // b - a
    std::array<double, 2> ci95{};
    double pValue = 1;
};

// Group b's completions against group a's; nullopt below the minimums above.
std::optional<ProportionTest> compareProportions(std::int64_t completedA, std::int64_t playersA,
                                                 std::int64_t completedB, std::int64_t playersB);

struct AbStepCount {
    std::int32_t group = 0;  // 1..groups
    std::string stepName;
    std::int64_t completers = 0;  // players with a completed attempt
    std::int64_t firstId = 0;     // first arrival, for the play order
};

struct AbCounts {
    std::vector<std::int64_t> players;  // per group, 1 first
    std::vector<AbStepCount> steps;
};

struct AbStep {
    std::string stepName;
    std::int64_t completers = 0;
    double completionRate = 0;
    std::optional<ProportionTest> versusFirst;  // none for group 1 and on too few players
};

struct AbGroup {
    std::int32_t group = 0;
    std::int64_t players = 0;
    std::vector<AbStep> steps;  // in play order, every step of every group
};

std::vector<AbGroup> compareGroups(const AbCounts& counts);
std::string abTestJson(const std::vector<AbGroup>& groups);
std::string abTestCsv(const std::vector<AbGroup>& groups);
// What the page and the API say while a comparison has too few players.
std::string abMinimumText();

}  // namespace tracker::dashboard
