#pragma once
// The dashboard's queries on the tracker's PostgreSQL database, through one connection of
// its own with every statement prepared; a broken connection is made again before the next
// query. The funnel of all players, active players, retention and the session sections
// read the rollups a background fold keeps (see PostgresFunnelRollup) plus the rows not
// yet folded, in one snapshot; an A/B group's
// funnel is aggregated from its players' rows on each look.

#include <memory>
#include <mutex>
#include <string>

#include "tracker/dashboard/dashboard_store.hpp"
#include "tracker/dashboard/postgres_funnel_rollup.hpp"
#include "tracker/dashboard/session_tally.hpp"

struct pg_conn;

namespace tracker::pg {
class Result;
struct Param;
}  // namespace tracker::pg

namespace tracker::dashboard {

class PostgresDashboardStore final : public DashboardStore {
public:
    static std::unique_ptr<PostgresDashboardStore> open(const std::string& url, std::string* error = nullptr);
    ~PostgresDashboardStore() override;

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

    // The fold behind the funnel, for tests and benchmarks that need it caught up.
    PostgresFunnelRollup& rollup() const { return *_rollup; }

    enum Query : int;

private:
    explicit PostgresDashboardStore(std::string url) : _url(std::move(url)) {}
    // Connects (again) and prepares when needed; false when the database cannot be had.
    bool connected(std::string* error = nullptr) const;
    pg::Result run(Query q, std::initializer_list<pg::Param> params) const;
    std::vector<SettingsRecord> settings(std::int32_t gameId, std::int64_t limit) const;
    // Sessions per exact length of `range`; the caller holds _mutex.
    SessionLengthCounts sessionLengthCounts(std::int32_t gameId, TimeRange range) const;

    const std::string _url;
    mutable pg_conn* _conn = nullptr;
    mutable std::mutex _mutex;
    std::unique_ptr<PostgresFunnelRollup> _rollup;  // started once the schema proved current
};

}  // namespace tracker::dashboard
