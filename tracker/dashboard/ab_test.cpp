/*
 * Works out the share of each group that completed each step, tests the later groups against group
 * 1, and renders the outcome as JSON or CSV. compareGroups turns raw counts into groups that share
 * one step order and calls compareProportions for those past the first; the two renderers only
 * read the finished groups. A comparison below the minimums stays an empty optional throughout and
 * comes out as nulls or blank CSV fields.
 */
#include "tracker/dashboard/ab_test.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include <nlohmann/json.hpp>

namespace tracker::dashboard {

namespace {

constexpr double kZ95 = 1.959963984540054;  // the normal distribution's 97.5th percentile

// Completions and non-completions both need the minimum, because the normal approximation is poor
// when either is rare. With 30 players, 26 completions are refused, since only 4 did not complete.
bool enough(std::int64_t completed, std::int64_t players) {
    return players >= kAbMinPlayers && completed >= kAbMinOutcomes && players - completed >= kAbMinOutcomes;
}

// Six decimals: a very small p-value such as 0.0000001 prints as 0.000000.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

}  // namespace

std::optional<ProportionTest> compareProportions(std::int64_t completedA, std::int64_t playersA,
                                                 std::int64_t completedB, std::int64_t playersB) {
    // Passing the minimums also means neither player count is zero, so the divisions below are
    // defined.
    if (!enough(completedA, playersA) || !enough(completedB, playersB)) return std::nullopt;
    const double na = static_cast<double>(playersA), nb = static_cast<double>(playersB);
    const double pa = static_cast<double>(completedA) / na, pb = static_cast<double>(completedB) / nb;
    ProportionTest t;
    t.difference = pb - pa;
    // The interval keeps the two rates apart. For 40 of 100 against 50 of 100 the difference is
    // 0.1 and this error is sqrt(0.0024 + 0.0025) = 0.07, so the interval runs from about -0.037
    // to 0.237.
    const double unpooled = std::sqrt(pa * (1 - pa) / na + pb * (1 - pb) / nb);
    t.ci95 = {t.difference - kZ95 * unpooled, t.difference + kZ95 * unpooled};
    // The test assumes both groups share one rate, so its error uses the merged rate. In the same
    // example that is 0.45, the error is about 0.0704, z about 1.42 and the p-value about 0.155.
    const double pooled = static_cast<double>(completedA + completedB) / (na + nb);
    const double se = std::sqrt(pooled * (1 - pooled) * (1 / na + 1 / nb));
    // erfc(|z| / sqrt 2) is the two-sided tail of the normal distribution. A zero error gives 1,
    // no evidence of a difference, instead of a division by zero.
    t.pValue = se > 0 ? std::erfc(std::fabs(t.difference / se) / std::sqrt(2.0)) : 1.0;
    return t;
}

std::vector<AbGroup> compareGroups(const AbCounts& counts) {
    // Steps in play order across the groups.
    std::map<std::string, std::int64_t> firstArrival;
    std::map<std::pair<std::int32_t, std::string>, std::int64_t> completers;
    for (const AbStepCount& s : counts.steps) {
        // A step takes its smallest firstId over the groups: first seen at 40 in group 1 and at 25
        // in group 2, it is ordered by 25.
        const auto [it, added] = firstArrival.try_emplace(s.stepName, s.firstId);
        if (!added) it->second = std::min(it->second, s.firstId);
        // Adding rather than assigning sums up repeated rows for the same group and step.
        completers[{s.group, s.stepName}] += s.completers;
    }
    std::vector<std::pair<std::int64_t, std::string>> order;
    for (const auto& [name, first] : firstArrival) order.emplace_back(first, name);
    // Pairs sort by first arrival and then by name, so steps with equal ids still come out in a
    // fixed order.
    std::sort(order.begin(), order.end());

    std::vector<AbGroup> groups;
    for (std::size_t g = 0; g < counts.players.size(); ++g) {
        AbGroup group{static_cast<std::int32_t>(g + 1), counts.players[g], {}};
        for (const auto& [first, name] : order) {
            AbStep step;
            step.stepName = name;
            const auto it = completers.find({group.group, name});
            // A step that only other groups reached is listed here with zero completers, so the
            // groups have the same steps at the same positions.
            step.completers = it == completers.end() ? 0 : it->second;
            step.completionRate =
                group.players > 0 ? static_cast<double>(step.completers) / static_cast<double>(group.players)
                                  : 0;
            if (g > 0) {
                const auto base = completers.find({1, name});
                // When group 1 has no entry for the step it counts as zero completers, which falls
                // below the minimum and leaves versusFirst empty.
                step.versusFirst = compareProportions(base == completers.end() ? 0 : base->second,
                                                      counts.players[0], step.completers, group.players);
            }
            group.steps.push_back(std::move(step));
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

std::string abMinimumText() {
    return "compared only with at least " + std::to_string(kAbMinPlayers) + " players in each group and " +
           std::to_string(kAbMinOutcomes) + " who completed the step and " + std::to_string(kAbMinOutcomes) +
           " who did not in each; two-proportion z-test, two-sided, 95 % interval";
}

std::string abTestJson(const std::vector<AbGroup>& groups) {
    using nlohmann::ordered_json;
    ordered_json out = ordered_json::array();
    for (const AbGroup& g : groups) {
        ordered_json steps = ordered_json::array();
        for (const AbStep& s : g.steps) {
            ordered_json step{{"stepName", s.stepName},
                              {"completers", s.completers},
                              {"completionRate", s.completionRate},
                              {"difference", nullptr},
                              {"ci95", nullptr},
                              {"pValue", nullptr}};
            if (s.versusFirst) {
                step["difference"] = s.versusFirst->difference;
                step["ci95"] = {s.versusFirst->ci95[0], s.versusFirst->ci95[1]};
                step["pValue"] = s.versusFirst->pValue;
            } else if (g.group > 1) {
                // Group 1 is the baseline, so its nulls carry no note; only later groups explain a
                // missing comparison.
                step["note"] = "too few players: " + abMinimumText();
            }
            steps.push_back(std::move(step));
        }
        out.push_back({{"group", g.group},
                       {"players", g.players},
                       {"minimumPlayers", kAbMinPlayers},
                       {"test", "two-proportion z-test, two-sided"},
                       {"steps", steps}});
    }
    return out.dump();
}

std::string abTestCsv(const std::vector<AbGroup>& groups) {
    std::string csv =
        "group,players,stepName,completers,completionRate,difference,ci95Low,ci95High,pValue\r\n";
    for (const AbGroup& g : groups) {
        for (const AbStep& s : g.steps) {
            // Quote the name, doubling quotes; a leading = + - @ could start a spreadsheet formula.
            std::string name;
            if (!s.stepName.empty() && std::string("=+-@").find(s.stepName[0]) != std::string::npos)
                name += '\'';
            for (char ch : s.stepName) name += ch == '"' ? std::string("\"\"") : std::string(1, ch);
            csv += std::to_string(g.group) + "," + std::to_string(g.players) + ",\"" + name + "\"," +
                   std::to_string(s.completers) + "," + number(s.completionRate);
            if (s.versusFirst) {
                csv += "," + number(s.versusFirst->difference) + "," + number(s.versusFirst->ci95[0]) + "," +
                       number(s.versusFirst->ci95[1]) + "," + number(s.versusFirst->pValue);
            } else {
                // Four empty fields keep the row at the header's nine columns.
                csv += ",,,,";
            }
            csv += "\r\n";
        }
    }
    return csv;
}

}  // namespace tracker::dashboard
