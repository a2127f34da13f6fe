#pragma once

#include "tracker/config/cluster_file.hpp"
#include "tracker/store/placement.hpp"
#include "tracker/store/store.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tracker {

// The store of a tracker in front of several PostgreSQL clusters: each game is written to
// the cluster its placement names (see placement.hpp), each cluster through a store of its
// own that commits in groups and checks the game's home at the placed epoch in every
// transaction. The placement is read at open and again every kRefreshEvery, and at once
// after a write failed (a game that moved fails on its old cluster). A game without a
// placement is UnknownGame; a moving one, or one on a cluster this tracker was not given,
// fails (the client sends it again later). Readers add up what every cluster holds; ids
// are each cluster's own, so rows of two clusters may share one.
class PlacedStore final : public Store {
public:
    static constexpr std::chrono::milliseconds kRefreshEvery{1000};
    using Log = std::function<void(std::string_view line)>;

    // Reads the placement at `placementUrl` and opens every cluster (schema made or
    // migrated); nullptr with the reason when any of them fails. `log` takes a line for
    // each change of the placement and of its database's reachability; URIs in it are
    // without their passwords.
    static std::unique_ptr<PlacedStore> open(const std::string& placementUrl,
                                             const std::vector<ClusterAddress>& clusters, Log log,
                                             std::string* error);
    ~PlacedStore() override;

    StoreOutcome initialize(std::int32_t gameId, const InitializeFields& fields,
                            const std::string& fieldsJson, std::int64_t receivedAt) override;
    std::vector<StoreOutcome> recordAll(std::span<const AcceptedRequest* const> requests) override;
    std::size_t writers() const override;
    std::int64_t purgeKeysBefore(std::int64_t before) override;

    std::vector<PlayerRow> players() const override;
    std::optional<PlayerRow> player(std::int64_t id) const override;  // the first cluster's with it
    std::vector<ProgressRow> progressSteps() const override;
    std::vector<StepTotal> progressByStep() const override;
    std::vector<SessionRow> sessions() const override;
    std::vector<EndpointCount> requestCounts() const override;
    std::vector<RequestRow> requests() const override;
    std::int64_t requestCount(const std::string& endpoint) const override;
    std::int64_t keyCount() const override;
    std::string lastFailure() const override;

    // Reads the placement now; false (keeping the one before) when it cannot be read.
    bool refresh();
    std::optional<placement::Placement> placementOf(std::int32_t gameId) const;

private:
    struct Cluster {
        std::string name;
        std::string described;  // the URI without its password
        std::unique_ptr<Store> store;
    };
    PlacedStore(std::string placementUrl, Log log);
    // The epoch of a game placed active on `cluster`.
    std::optional<std::int64_t> epochOn(const std::string& cluster, std::int32_t gameId) const;
    // The store of the game's cluster; nullptr with `result` when it has none.
    Store* storeFor(std::int32_t gameId, StoreResult& result) const;
    void take(placement::Placements next);
    void refreshLoop();
    void wakeRefresh();

    const std::string _placementUrl;
    const Log _log;
    std::vector<Cluster> _clusters;
    mutable std::mutex _placementMutex;
    std::shared_ptr<const placement::Placements> _placements;
    std::mutex _refreshMutex;
    std::condition_variable _refreshWake;
    bool _refreshNow = false;
    bool _stopping = false;
    std::string _failure;  // why the last read failed; under _placementMutex
    std::thread _refresher;
};

}  // namespace tracker
