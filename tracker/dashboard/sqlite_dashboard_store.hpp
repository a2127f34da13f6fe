#pragma once
// The dashboard's queries on the tracker's SQLite file, through a connection of its own
// (WAL lets it read while the tracker writes). The settings history lives in the same file.
// The funnel's rollups are folded in the background on a second connection, a batch at a
// time; a look reads them and the rows not folded yet in one statement, so it is exact
// while the fold catches up (SQLite commits progress ids in order: one writer at a time).
// Active players and retention read the daily-activity rollup the same way, the session
// sections the session rollup.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "tracker/dashboard/dashboard_store.hpp"
#include "tracker/dashboard/session_tally.hpp"

struct sqlite3;

namespace tracker::dashboard {

class SqliteDashboardStore final : public DashboardStore {
public:
    // The tracker's schema must exist (the store made it); the dashboard adds its own tables.
    static std::unique_ptr<SqliteDashboardStore> open(const std::filesystem::path& databaseFile,
                                                      std::string* error = nullptr);
    ~SqliteDashboardStore() override;

    std::vector<std::int32_t> games() const override;
    FoldProgress foldProgress(std::int32_t gameId) const override;
    Overview overview(std::int32_t gameId, TimeRange range) const override;
    std::vector<FunnelStep> funnel(std::int32_t gameId, std::optional<AbGroupFilter> group) const override;
    std::vector<FunnelStep> funnelOf(std::int32_t gameId, const FunnelFilter& filter) const override;
    std::optional<std::int64_t> firstSeen(std::int32_t gameId) const override;
    std::vector<ActiveDay> activePlayers(std::int32_t gameId, TimeRange range) const override;
    std::vector<PlayerSummary> latestPlayers(std::int32_t gameId, int limit) const override;
    std::optional<PlayerSummary> playerById(std::int32_t gameId, std::int64_t id) const override;
    std::vector<PlayerSummary> playersContaining(std::int32_t gameId, const std::string& text,
                                                 std::optional<std::int64_t> except, std::int64_t offset,
                                                 int limit) const override;
    std::vector<PlayerEvent> playerEvents(std::int32_t gameId, std::int64_t playerId) const override;
    std::vector<Bucket> sessionLengths(std::int32_t gameId, TimeRange range) const override;
    std::vector<RetentionRow> retention(std::int32_t gameId, TimeRange range) const override;
    std::vector<std::int64_t> abGroupSizes(std::int32_t gameId, std::int32_t testId,
                                           std::int32_t groups) const override;
    AbCounts abTest(std::int32_t gameId, std::int32_t testId, std::int32_t groups,
                    TimeRange range) const override;
    std::vector<PerformanceRow> performance(std::int32_t gameId) const override;
    std::vector<PaymentTotal> paymentTotals(std::int32_t gameId) const override;
    std::vector<PaymentTotal> revenue(std::int32_t gameId, TimeRange range) const override;
    SessionStats sessionStats(std::int32_t gameId, TimeRange range) const override;
    std::vector<PaymentRow> payments(std::int32_t gameId, int limit) const override;
    std::vector<SettingsRecord> settingsHistory(std::int32_t gameId) const override;
    std::optional<SettingsRecord> currentSettings(std::int32_t gameId) const override;
    std::optional<std::int64_t> saveSettings(std::int32_t gameId, const std::string& body, std::int64_t at,
                                             std::optional<std::int64_t> restoredFrom) override;

    // Folds every stored row on the caller's thread; false when that took longer than
    // `limit` or the file failed. For benchmarks that measure the caught-up funnel.
    bool catchUp(std::chrono::milliseconds limit);

private:
    SqliteDashboardStore(sqlite3* db, sqlite3* foldDb);
    // Folds at most one batch of each game's new progress rows; true when rows are left.
    bool foldOnce(bool& failed);
    // Folds at most one batch of new requests into the activity and session rollups; true
    // when rows are left.
    bool foldActivity(bool& failed);
    // Folds the requests above the id `foldedSql` reads with `script` (?1 < id <= ?2), a
    // batch at a time; true when rows are left.
    bool foldRequests(const char* foldedSql, const char* script, bool& failed);
    // Sessions per exact length of `range`; the caller holds _mutex.
    SessionLengthCounts sessionLengthCounts(std::int32_t gameId, TimeRange range) const;
    void runFold();
    // The newest `limit` versions (all for -1), newest first.
    std::vector<SettingsRecord> settings(std::int32_t gameId, std::int64_t limit) const;
    sqlite3* _db;
    mutable std::mutex _mutex;

    sqlite3* _foldDb;
    std::mutex _foldDbMutex;  // one fold at a time on _foldDb
    mutable std::mutex _foldMutex;
    mutable std::condition_variable _foldWake;
    mutable bool _nudged = false;
    bool _stopping = false;
    std::thread _folder;
};

}  // namespace tracker::dashboard
