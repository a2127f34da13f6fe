#pragma once
// Folds progress rows into funnel steps: players per step, attempts by outcome, and the
// seconds per completed attempt as a histogram for the median and the 90th percentile.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tracker/dashboard/dashboard_store.hpp"

namespace tracker::dashboard {

// The smallest value with at least `fraction` of the weight at or below it; 0 when empty.
std::int64_t percentile(const std::map<std::int64_t, std::int64_t>& histogram, double fraction);

class StepTally {
public:
    // A merged progress row: `count` attempts taking `duration` seconds in all.
    void add(const std::string& stepName, std::int64_t playerId, std::int32_t status, std::int64_t count,
             std::int64_t duration, std::int64_t arrival);
    // Pre-aggregated figures, as a rollup holds them.
    void addPlayers(const std::string& stepName, std::int64_t players, std::int64_t arrival);
    void addAttempts(const std::string& stepName, std::int32_t status, std::int64_t seconds,
                     std::int64_t attempts, std::int64_t arrival);

    // In order of each step's first arrival.
    std::vector<FunnelStep> steps() const;

private:
    struct Step {
        std::int64_t firstArrival = INT64_MAX;
        std::set<std::int64_t> playerIds;
        std::int64_t players = 0;
        std::int64_t completions = 0;
        std::int64_t replays = 0;
        std::map<std::int64_t, std::int64_t> completedSeconds;
    };
    Step& step(const std::string& name, std::int64_t arrival);
    std::map<std::string, Step> _steps;
};

}  // namespace tracker::dashboard
