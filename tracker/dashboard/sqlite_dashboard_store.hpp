#pragma once
// The dashboard's queries on the tracker's SQLite file, through a connection of its own
// (WAL lets it read while the tracker writes). The settings history lives in the same file.

#include <filesystem>
#include <memory>
#include <mutex>

#include "tracker/dashboard/dashboard_store.hpp"

struct sqlite3;

namespace tracker::dashboard {

class SqliteDashboardStore final : public DashboardStore {
public:
    // The tracker's schema must exist (the store made it); the dashboard adds its own tables.
    static std::unique_ptr<SqliteDashboardStore> open(const std::filesystem::path& databaseFile,
                                                      std::string* error = nullptr);
    ~SqliteDashboardStore() override;

    std::vector<std::int32_t> games() const override;
    Overview overview(std::int32_t gameId, TimeRange range) const override;
    std::vector<FunnelStep> funnel(std::int32_t gameId, std::optional<AbGroupFilter> group) const override;
    std::vector<PlayerSummary> latestPlayers(std::int32_t gameId, int limit) const override;
    std::vector<Bucket> sessionLengths(std::int32_t gameId, TimeRange range) const override;
    std::vector<RetentionRow> retention(std::int32_t gameId, TimeRange range) const override;
    std::vector<std::int64_t> abGroupSizes(std::int32_t gameId, std::int32_t testId,
                                           std::int32_t groups) const override;
    std::vector<PerformanceRow> performance(std::int32_t gameId) const override;
    std::vector<PaymentTotal> paymentTotals(std::int32_t gameId) const override;
    std::vector<PaymentRow> payments(std::int32_t gameId, int limit) const override;
    std::vector<SettingsRecord> settingsHistory(std::int32_t gameId) const override;
    std::optional<SettingsRecord> currentSettings(std::int32_t gameId) const override;
    std::optional<std::int64_t> saveSettings(std::int32_t gameId, const std::string& body, std::int64_t at,
                                             std::optional<std::int64_t> restoredFrom) override;

private:
    explicit SqliteDashboardStore(sqlite3* db) : _db(db) {}
    // Folds the progress rows that arrived since the last look into the funnel's rollups.
    void rollUp(std::int32_t gameId) const;
    // The newest `limit` versions (all for -1), newest first.
    std::vector<SettingsRecord> settings(std::int32_t gameId, std::int64_t limit) const;
    sqlite3* _db;
    mutable std::mutex _mutex;
};

}  // namespace tracker::dashboard
