#pragma once
// The dashboard's pages and exports, built from the store's figures. Every text that came
// from a player or the studio is escaped.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tracker/dashboard/dashboard_store.hpp"
#include "tracker/dashboard/steps_page.hpp"

namespace tracker::dashboard {

struct PageContext {
    std::int32_t gameId = 1;
    TimeRange range;       // the UTC days every figure of the page covers
    std::string fromText;  // its first and last day, YYYY-MM-DD
    std::string toText;
    std::int64_t nowMs = 0;
    FunnelFilter funnel;              // the level funnel's own filter: client version and platform
    std::vector<std::int32_t> games;  // to switch between
    std::string csrfToken;            // empty for bearer callers (no forms then)
    std::int64_t stepsPage = 1;       // which kStepsPerPage steps (or player events) it lists
    bool retentionByWeek = false;     // the retention cohorts by install week, else by day
};

std::string loginPage(const std::string& error);
std::string overviewPage(const PageContext& context, const DashboardStore& store,
                         const std::optional<GameSettingsVersion>& settings);
// Players matching `text` (an id, or device text), `pageNumber` from 1.
inline constexpr int kPlayersPerPage = 50;
std::string playersPage(const PageContext& context, const DashboardStore& store, const std::string& text,
                        std::int64_t pageNumber);
std::string playerPage(const PageContext& context, const PlayerSummary& player,
                       const std::vector<PlayerEvent>& events);
// `fromConfig`: the config file's values, that the oldest version is compared with.
std::string settingsPage(const PageContext& context, const GameSettingsVersion& current,
                         const std::vector<SettingsRecord>& history,
                         const std::optional<GameSettingsVersion>& fromConfig, const std::string& message,
                         bool isError, const std::string& draft);

std::string funnelJson(const std::vector<FunnelStep>& steps);
std::string funnelCsv(const std::vector<FunnelStep>& steps);
// "YYYY-MM-DD" as ms since the epoch at 00:00 UTC.
std::optional<std::int64_t> parseDay(const std::string& text);
std::string formatDay(std::int64_t ms);
std::string formatTime(std::int64_t ms);

}  // namespace tracker::dashboard
