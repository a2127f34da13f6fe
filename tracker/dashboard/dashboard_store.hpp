#pragma once
// What the dashboard reads from the tracker's database, and the settings history it
// writes there. Every figure is computed by the database from the stored rows.

#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tracker/dashboard/ab_test.hpp"
#include "tracker/dashboard/game_settings_change.hpp"
#include "tracker/store/store.hpp"

namespace tracker::dashboard {

struct TimeRange {
    std::int64_t fromMs = 0;  // inclusive
    std::int64_t toMs = 0;    // exclusive
};

struct DayCount {
    std::string day;  // YYYY-MM-DD, UTC
    std::int64_t count = 0;
};

struct Overview {
    std::int64_t players = 0;     // seen in the range
    std::int64_t newPlayers = 0;  // first seen in the range
    std::int64_t launches = 0;    // handshakes
    std::int64_t sessions = 0;    // session reports
    std::int64_t playSeconds = 0;
    std::vector<DayCount> newPlayersPerDay;
};

struct FunnelStep {
    std::string stepName;
    std::int64_t players = 0;      // who reached the step
    std::int64_t completions = 0;  // attempts finished with status 1
    std::int64_t replays = 0;      // attempts finished otherwise
    std::int64_t medianSeconds = 0;
    std::int64_t p90Seconds = 0;
};

// Restricts the funnel to one A/B group of a test split over `groups`.
struct AbGroupFilter {
    std::int32_t testId = 0;
    std::int32_t groups = 0;
    std::int32_t group = 0;
};

// A funnel of the progress rows received in `range`, of the players that match.
struct FunnelFilter {
    TimeRange range;
    std::optional<AbGroupFilter> group;
    std::string clientVersion;             // "" for every version
    std::optional<std::int32_t> platform;  // every platform when unset
};

struct PlayerSummary {
    std::int64_t id = 0;
    std::string deviceModel;
    std::string deviceOs;
    std::string clientVersion;
    std::int64_t firstSeen = 0;
    std::int64_t lastSeen = 0;
    std::int64_t launches = 0;
    std::string lastStep;  // the step most recently reported, "" when none
    std::int64_t completions = 0;
};

// One thing a player did, for its page: a step, a session or a payment.
struct PlayerEvent {
    std::int64_t at = 0;      // received, ms since the epoch
    std::string kind;         // "step", "session" or "payment"
    std::string name;         // the step's name, the payment's currency; "" for a session
    std::int64_t amount = 0;  // the step's status, the session's seconds; 0 for a payment
    std::string detail;       // the step's seconds, the payment's price
};

struct Bucket {
    std::string label;
    std::int64_t count = 0;
};

// Session lengths are counted in these buckets: under 1, 5, 15, 30 and 60 minutes, and longer.
inline constexpr const char* kSessionBuckets[] = {"< 1 min",   "1-5 min",   "5-15 min",
                                                  "15-30 min", "30-60 min", "> 1 h"};

// Retention is measured on these days after the install day.
inline constexpr int kRetentionDays[] = {1, 3, 7, 14, 30};
inline constexpr std::size_t kRetentionDayCount = std::size(kRetentionDays);

struct RetentionRow {
    std::int64_t day = 0;  // the install day, whole UTC days since the epoch
    std::string installDay;
    std::int64_t installs = 0;
    // Installs active (any report) on the install day + kRetentionDays[i].
    std::array<std::int64_t, kRetentionDayCount> back{};

    // The share back on kRetentionDays[i]; nullopt while that day has not come by `today`.
    std::optional<double> rate(std::size_t i, std::int64_t today) const {
        if (day + kRetentionDays[i] > today || installs <= 0) return std::nullopt;
        return static_cast<double>(back[i]) / static_cast<double>(installs);
    }
};

// The daily cohorts of one ISO install week (Monday to Sunday, UTC). Its day-N share counts
// only the install days whose day N has come, so a week still in progress is measured on its
// older days and never diluted by the newer ones.
struct RetentionWeek {
    std::int64_t monday = 0;  // the week's first day, whole UTC days since the epoch
    std::string installWeek;  // ISO week, "2027-W01"
    std::string weekStart;    // its Monday, YYYY-MM-DD
    std::string firstDay;     // the first and last of its days the range covers
    std::string lastDay;
    std::vector<RetentionRow> days;  // its install days with installs, in order

    std::int64_t installs() const;
    // Installs of the days whose day kRetentionDays[i] has come by `today`: the share's base.
    std::int64_t measuredInstalls(std::size_t i, std::int64_t today) const;
    // Those days' returned players over measuredInstalls; nullopt while none has come that far.
    std::optional<double> rate(std::size_t i, std::int64_t today) const;
};

// One day of the active-player figures; days without data are there with zeros.
struct ActiveDay {
    std::string day;
    std::int64_t active = 0;         // players with any report that day
    std::int64_t monthlyActive = 0;  // players with any report in the 30 days up to that day
    std::int64_t newPlayers = 0;     // first seen that day
};

struct PerformanceRow {
    std::string deviceModel;
    std::int32_t qualitySetting = 0;
    std::int64_t reports = 0;
    double meanInitialFps = 0;
    double meanFinalFps = 0;
};

struct PaymentTotal {
    std::string currency;
    std::string total;  // exact decimal text
    std::int64_t payments = 0;
    std::int64_t payers = 0;  // players with a payment
};

struct SessionStats {
    std::int64_t sessions = 0;
    std::int64_t playerDays = 0;  // (player, UTC day) pairs with a session
    std::int64_t medianSeconds = 0;
    std::int64_t p90Seconds = 0;
};

struct PaymentRow {
    std::int64_t playerId = 0;
    std::string receipt;
    std::string price;
    std::string currency;
    bool subscription = false;
    std::int64_t receivedAt = 0;
};

struct SettingsRecord {
    std::int64_t id = 0;  // the game's own version number: 1, 2, ...
    std::int64_t changedAt = 0;
    std::string body;                          // GameSettingsVersion as JSON
    std::optional<std::int64_t> restoredFrom;  // the version it brought back
};

// A look reads at most this many ids above what each rollup holds: on a database whose rows
// are not folded yet (the first start after an upgrade) a page comes at once and says how
// far its figures reach, while the fold catches up in the background.
inline constexpr std::int64_t kLookTailIds = 100'000;

// How far the figures of a look reach: the progress and request ids they take, summed over
// the rollups, and those stored; equal once the fold is within kLookTailIds of every row.
struct FoldProgress {
    std::int64_t counted = 0;
    std::int64_t stored = 0;
    bool complete() const { return counted >= stored; }
};

class DashboardStore {
public:
    virtual ~DashboardStore() = default;

    virtual std::vector<std::int32_t> games() const = 0;  // games with players
    // How far the figures of `gameId`'s looks reach now.
    virtual FoldProgress foldProgress(std::int32_t gameId) const = 0;
    virtual Overview overview(std::int32_t gameId, TimeRange range) const = 0;
    // In play order: steps by their first arrival.
    virtual std::vector<FunnelStep> funnel(std::int32_t gameId,
                                           std::optional<AbGroupFilter> group = {}) const = 0;
    // The same figures from the rows that match `filter`, computed on each look.
    virtual std::vector<FunnelStep> funnelOf(std::int32_t gameId, const FunnelFilter& filter) const = 0;
    // The funnel of `filter`: from the rollups when it takes every row up to `nowMs`.
    std::vector<FunnelStep> funnelIn(std::int32_t gameId, const FunnelFilter& filter,
                                     std::int64_t nowMs) const;
    // When the game's first player was first seen; nullopt before any.
    virtual std::optional<std::int64_t> firstSeen(std::int32_t gameId) const = 0;
    // Per UTC day of `range`, in order, every day there.
    virtual std::vector<ActiveDay> activePlayers(std::int32_t gameId, TimeRange range) const = 0;
    virtual std::vector<PlayerSummary> latestPlayers(std::int32_t gameId, int limit) const = 0;
    // Players whose id is `text` or whose device id, model or OS contains it ("" for all):
    // the one the id names first, then the latest seen first; at most `limit` from `offset`.
    std::vector<PlayerSummary> findPlayers(std::int32_t gameId, const std::string& text, std::int64_t offset,
                                           int limit) const;
    // The game's player `id` (looked up by its key).
    virtual std::optional<PlayerSummary> playerById(std::int32_t gameId, std::int64_t id) const = 0;
    // Players other than `except` whose device id, model or OS contains `text` ("" for
    // all), the latest seen first; at most `limit` from `offset`.
    virtual std::vector<PlayerSummary> playersContaining(std::int32_t gameId, const std::string& text,
                                                         std::optional<std::int64_t> except,
                                                         std::int64_t offset, int limit) const = 0;
    // A player's steps, sessions and payments in time order; empty for no player of the game.
    virtual std::vector<PlayerEvent> playerEvents(std::int32_t gameId, std::int64_t playerId) const = 0;
    virtual std::vector<Bucket> sessionLengths(std::int32_t gameId, TimeRange range) const = 0;
    virtual std::vector<RetentionRow> retention(std::int32_t gameId, TimeRange range) const = 0;
    // The same cohorts by install week: every week `range` touches, a week without installs too.
    std::vector<RetentionWeek> retentionByWeek(std::int32_t gameId, TimeRange range) const;
    // Players per group (1..groups) of an A/B test split by abTestGroupOf.
    virtual std::vector<std::int64_t> abGroupSizes(std::int32_t gameId, std::int32_t testId,
                                                   std::int32_t groups) const = 0;
    // Per group: players seen in `range`, and per step those with a completed attempt in it.
    virtual AbCounts abTest(std::int32_t gameId, std::int32_t testId, std::int32_t groups,
                            TimeRange range) const = 0;
    virtual std::vector<PerformanceRow> performance(std::int32_t gameId) const = 0;
    virtual std::vector<PaymentTotal> paymentTotals(std::int32_t gameId) const = 0;
    // Payments received in `range`, per currency.
    virtual std::vector<PaymentTotal> revenue(std::int32_t gameId, TimeRange range) const = 0;
    virtual SessionStats sessionStats(std::int32_t gameId, TimeRange range) const = 0;
    virtual std::vector<PaymentRow> payments(std::int32_t gameId, int limit) const = 0;

    // Newest first; saveSettings answers the version number it gave.
    virtual std::vector<SettingsRecord> settingsHistory(std::int32_t gameId) const = 0;
    virtual std::optional<SettingsRecord> currentSettings(std::int32_t gameId) const = 0;
    virtual std::optional<std::int64_t> saveSettings(std::int32_t gameId, const std::string& body,
                                                     std::int64_t at,
                                                     std::optional<std::int64_t> restoredFrom) = 0;
};

// The dashboard's view of the tracker's database, SQLite or PostgreSQL; its own tables are
// part of the tracker's schema. Nullptr with a reason when it cannot be opened.
std::unique_ptr<DashboardStore> openDashboardStore(const StoreLocation& where, std::string* error);

// The days of `range` as ActiveDay rows with zeros, to fill from the counted ones.
std::vector<ActiveDay> daysOf(TimeRange range);
// The row of `day` (days since the epoch) in `days`, which start at `firstDay`; nullptr outside.
ActiveDay* dayIn(std::vector<ActiveDay>& days, std::int64_t firstDay, std::int64_t day);

// Daily and 30-day active players from distinct (day, player) pairs of reports, days since
// the epoch, from 29 days before the first day on.
class ActiveDayCounter {
public:
    void add(std::int64_t day, std::int64_t playerId);
    void countInto(std::vector<ActiveDay>& days, std::int64_t firstDay);

private:
    std::vector<std::pair<std::int64_t, std::int64_t>> _pairs;
    bool _sorted = true;
};

// Adds two exact decimal texts ("4.990" + "1.5" = "6.490"); nullopt when one is not a decimal.
std::optional<std::string> addDecimals(const std::string& a, const std::string& b);

}  // namespace tracker::dashboard
