/*
 * Builds funnel steps from single progress rows and from pre-aggregated figures, in whatever order
 * they come. Each input goes through step(), which creates the entry on first sight and lowers its
 * first arrival; steps() then sorts the entries and reads the percentiles off their histograms.
 * Nothing here locks, so a tally shared between threads needs a lock outside.
 */
#include "tracker/dashboard/step_tally.hpp"

#include <algorithm>
#include <cmath>

namespace tracker::dashboard {

std::int64_t percentile(const std::map<std::int64_t, std::int64_t>& histogram, double fraction) {
    std::int64_t total = 0;
    for (const auto& [_, n] : histogram) total += n;
    if (total == 0) return 0;
    // For {10: 3, 20: 1} the total is 4: fraction 0.5 gives rank 2 and returns 10, fraction 0.9
    // gives rank 4 and returns 20.
    const auto rank = static_cast<std::int64_t>(std::ceil(fraction * static_cast<double>(total)));
    std::int64_t seen = 0;
    for (const auto& [value, n] : histogram) {
        seen += n;
        if (seen >= std::max<std::int64_t>(rank, 1)) return value;
    }
    return histogram.rbegin()->first;
}

StepTally::Step& StepTally::step(const std::string& name, std::int64_t arrival) {
    Step& s = _steps[name];
    s.firstArrival = std::min(s.firstArrival, arrival);
    return s;
}

void StepTally::add(const std::string& stepName, std::int64_t playerId, std::int32_t status,
                    std::int64_t count, std::int64_t duration, std::int64_t arrival) {
    Step& s = step(stepName, arrival);
    // Only a player's first row for the step raises the count. addPlayers() carries no ids, so its
    // players can't be matched against this set.
    if (s.playerIds.insert(playerId).second) ++s.players;
    const std::int64_t attempts = std::max<std::int64_t>(count, 0);
    if (status == 1) {
        s.completions += attempts;
        // The guard also prevents a division by zero. 3 attempts in 100 seconds add weight 3 at
        // 33, the division dropping the remainder.
        if (attempts > 0) s.completedSeconds[duration / attempts] += attempts;
    } else {
        s.replays += attempts;
    }
}

void StepTally::addPlayers(const std::string& stepName, std::int64_t players, std::int64_t arrival) {
    step(stepName, arrival).players += players;
}

void StepTally::addAttempts(const std::string& stepName, std::int32_t status, std::int64_t seconds,
                            std::int64_t attempts, std::int64_t arrival) {
    Step& s = step(stepName, arrival);
    if (status == 1) {
        s.completions += attempts;
        s.completedSeconds[seconds] += attempts;
    } else {
        s.replays += attempts;
    }
}

std::vector<FunnelStep> StepTally::steps() const {
    std::vector<std::pair<std::int64_t, const std::string*>> order;
    for (const auto& [name, s] : _steps) order.emplace_back(s.firstArrival, &name);
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        // Equal arrivals fall back to the name, which keeps the order repeatable.
        return a.first != b.first ? a.first < b.first : *a.second < *b.second;
    });
    std::vector<FunnelStep> out;
    for (const auto& [_, name] : order) {
        const Step& s = _steps.at(*name);
        out.push_back({*name, s.players, s.completions, s.replays, percentile(s.completedSeconds, 0.5),
                       percentile(s.completedSeconds, 0.9)});
    }
    return out;
}

}  // namespace tracker::dashboard
