#pragma once
// The dashboard's figures as JSON for scripts and CSV for spreadsheets. JSON says which days
// a figure covers; a share or rate that cannot be had yet is null (empty in CSV).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tracker/dashboard/dashboard_store.hpp"

namespace tracker::dashboard {

// part / whole; nullopt when there is no whole.
std::optional<double> ratio(std::int64_t part, std::int64_t whole);
// A decimal text over a count, to four places (a rate, not money owed); "" for no count.
std::string perUnit(const std::string& total, std::int64_t count);

std::string overviewJson(const Overview& overview, const std::string& from, const std::string& to);
// Retention shares per install day; null for a day not come by `today` (days since the epoch).
std::string retentionJson(const std::vector<RetentionRow>& rows, std::int64_t today);
std::string retentionCsv(const std::vector<RetentionRow>& rows, std::int64_t today);
// By install week, with each share's base (the installs of the days that have come that far).
std::string retentionWeeksJson(const std::vector<RetentionWeek>& weeks, std::int64_t today);
std::string retentionWeeksCsv(const std::vector<RetentionWeek>& weeks, std::int64_t today);
std::string activeJson(const std::vector<ActiveDay>& days, const std::string& from, const std::string& to);
std::string activeCsv(const std::vector<ActiveDay>& days);
std::string sessionsJson(const SessionStats& stats, const std::vector<Bucket>& lengths,
                         const std::string& from, const std::string& to);
// Per currency, with payer conversion over `players` seen and revenue per active player per
// day over `activePlayerDays` (the sum of the daily active players).
std::string revenueJson(const std::vector<PaymentTotal>& totals, std::int64_t players,
                        std::int64_t activePlayerDays, const std::string& from, const std::string& to);
std::string revenueCsv(const std::vector<PaymentTotal>& totals, std::int64_t players,
                       std::int64_t activePlayerDays);

std::string playersJson(const std::vector<PlayerSummary>& players);
std::string playerEventsJson(const std::vector<PlayerEvent>& events);

}  // namespace tracker::dashboard
