/*
 * Routes each write to the PostgreSQL store of the cluster its game is placed on, and answers
 * reads by merging what the cluster stores return. Writes look the game up in an immutable
 * placement snapshot, which a background thread replaces on a timer or when a failed write wakes
 * it. The cluster stores call back into the same snapshot for a game's epoch. The cluster list is
 * read without a lock, so it is filled before that thread starts and emptied only after the thread
 * is joined.
 */
#include "tracker/store/placed_store.hpp"

#include "tracker/store/group_commit.hpp"
#include "tracker/store/postgres_store.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace tracker {

namespace {

std::string describe(const placement::Placement& p) {
    return "game " + std::to_string(p.gameId) + " on cluster " + p.cluster + " (epoch " +
           std::to_string(p.epoch) + (p.state == placement::State::Active ? ", active)" : ", moving)");
}

// The game id is left out because both sides were found under the same key. A new epoch on the
// same cluster still counts as a change.
bool samePlacement(const placement::Placement& a, const placement::Placement& b) {
    return a.cluster == b.cluster && a.epoch == b.epoch && a.state == b.state;
}

// Rows of every cluster in one list, in arrival order.
template <typename Row, typename Read>
std::vector<Row> gathered(const auto& clusters, Read read) {
    std::vector<Row> all;
    for (const auto& c : clusters) {
        std::vector<Row> rows = read(*c.store);
        all.insert(all.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    }
    // Each cluster's rows are appended as a block, so they need interleaving. Times 10, 30 from
    // the first cluster and 10, 20 from the second become 10, 10, 20, 30, and the stable sort
    // keeps the first cluster's 10 in front.
    std::stable_sort(all.begin(), all.end(),
                     [](const Row& a, const Row& b) { return a.receivedAt < b.receivedAt; });
    return all;
}

}  // namespace

PlacedStore::PlacedStore(std::string placementUrl, Log log)
    : _placementUrl(std::move(placementUrl)), _log(std::move(log)) {}

std::unique_ptr<PlacedStore> PlacedStore::open(const std::string& placementUrl,
                                               const std::vector<ClusterAddress>& clusters, Log log,
                                               std::string* error) {
    const auto fail = [&](std::string why) -> std::unique_ptr<PlacedStore> {
        if (error != nullptr) {
            *error = std::move(why);
        }
        return nullptr;
    };
    std::unique_ptr<PlacedStore> store(new PlacedStore(placementUrl, std::move(log)));
    std::string why;
    // Read before any cluster is opened, so an unreadable placement ends the open early. The
    // result waits in `first` because take() compares it with the finished cluster list.
    auto first = placement::read(placementUrl, &why);
    if (!first) {
        return fail("placement " + StoreLocation::postgres(placementUrl).describe() + ": " + why);
    }
    for (const ClusterAddress& address : clusters) {
        PlacedStore* self = store.get();
        const std::string name = address.name;
        // The callback keeps a raw pointer to this PlacedStore, so a cluster store must not
        // outlive it. Until take() has run there is no snapshot and epochOn() answers nullopt.
        auto opened =
            PostgresStore::open(address.url, Mode::ReadWrite, &why,
                                [self, name](std::int32_t game) { return self->epochOn(name, game); });
        const std::string described = StoreLocation::postgres(address.url).describe();
        if (!opened) {
            return fail("cluster " + name + " (" + described + "): " + why);
        }
        store->_clusters.push_back({name, described, std::make_unique<GroupCommitStore>(std::move(opened))});
        if (store->_log) {
            store->_log("cluster " + name + ": " + described);
        }
    }
    store->take(std::move(*first));
    // Started last, since the thread may run take(), which walks _clusters without a lock.
    store->_refresher = std::thread([s = store.get()] { s->refreshLoop(); });
    return store;
}

PlacedStore::~PlacedStore() {
    {
        // Set under the mutex the loop waits with; otherwise the notify could fall between its
        // check of the flag and its sleep, and the join would last until the timeout.
        std::lock_guard lock(_refreshMutex);
        _stopping = true;
    }
    _refreshWake.notify_all();
    // Not joinable when open() failed before the thread was started.
    if (_refresher.joinable()) {
        _refresher.join();
    }
    // Members are destroyed in reverse order of declaration, which would take _placements and its
    // mutex away while the cluster stores could still call epochOn().
    _clusters.clear();  // each commits what it holds before the placement goes
}

// With game 7 active on cluster b at epoch 3, this gives 3 to b's store and nullopt to every other
// one. While the game is moving, b gets nullopt too.
std::optional<std::int64_t> PlacedStore::epochOn(const std::string& cluster, std::int32_t gameId) const {
    const auto p = placementOf(gameId);
    if (!p || p->cluster != cluster || p->state != placement::State::Active) {
        return std::nullopt;
    }
    return p->epoch;
}

std::optional<placement::Placement> PlacedStore::placementOf(std::int32_t gameId) const {
    std::shared_ptr<const placement::Placements> all;
    {
        // The lock covers only the copy of the pointer. The map is never changed after it is
        // published, and the copy keeps it alive if take() swaps in another meanwhile.
        std::lock_guard lock(_placementMutex);
        all = _placements;
    }
    if (!all) {
        return std::nullopt;
    }
    const auto found = all->find(gameId);
    return found == all->end() ? std::nullopt : std::optional(found->second);
}

Store* PlacedStore::storeFor(std::int32_t gameId, StoreResult& result) const {
    const auto p = placementOf(gameId);
    // Failed is set even when a store is returned, so a caller that gets no outcome from that
    // store is left with a failure rather than a success.
    result = p ? StoreResult::Failed : StoreResult::UnknownGame;
    if (!p || p->state != placement::State::Active) {
        return nullptr;
    }
    const auto cluster = std::find_if(_clusters.begin(), _clusters.end(),
                                      [&](const Cluster& c) { return c.name == p->cluster; });
    return cluster == _clusters.end() ? nullptr : cluster->store.get();
}

// Publishes a whole new snapshot, then logs how it differs from the one before. On the first call
// there is none before, so each placed game is logged.
void PlacedStore::take(placement::Placements next) {
    std::shared_ptr<const placement::Placements> before;
    auto now = std::make_shared<const placement::Placements>(std::move(next));
    {
        // Only the swap is locked; the log callback runs after it and may call placementOf()
        // without a deadlock.
        std::lock_guard lock(_placementMutex);
        before = std::exchange(_placements, now);
    }
    if (!_log) {
        return;
    }
    for (const auto& [game, p] : *now) {
        if (before) {
            const auto old = before->find(game);
            if (old != before->end() && samePlacement(old->second, p)) {
                continue;
            }
        }
        const std::string& name = p.cluster;  // clang 14 captures no structured binding
        const bool known =
            std::any_of(_clusters.begin(), _clusters.end(), [&](const Cluster& c) { return c.name == name; });
        _log("placement: " + describe(p) + (known ? "" : ", a cluster this tracker was not given"));
    }
    if (before) {
        for (const auto& [game, p] : *before) {
            if (now->count(game) == 0) {
                _log("placement: game " + std::to_string(game) + " is placed no more");
            }
        }
    }
}

bool PlacedStore::refresh() {
    std::string why;
    auto next = placement::read(_placementUrl, &why);
    bool wasUnreadable = false;
    {
        std::lock_guard lock(_placementMutex);
        wasUnreadable = !_failure.empty();
        // An empty _failure means the last read worked, so a failure without a reason still needs
        // some text. The old value limits logging to changes: three failed reads and then a good
        // one give two lines.
        _failure = next ? "" : why.empty() ? "unreadable" : why;
    }
    if (_log && !next && !wasUnreadable) {
        _log("placement unreadable, serving the placement read before: " + why);
    } else if (_log && next && wasUnreadable) {
        _log("placement read again");
    }
    if (next) {
        take(std::move(*next));
    }
    return next.has_value();
}

void PlacedStore::refreshLoop() {
    std::unique_lock lock(_refreshMutex);
    while (!_stopping) {
        // Waits before the first read because open() has just done one. The predicate makes a
        // spurious wakeup go back to sleep.
        _refreshWake.wait_for(lock, kRefreshEvery, [this] { return _stopping || _refreshNow; });
        if (_stopping) {
            break;
        }
        // Cleared before the read, so a request that arrives during it leads to another read
        // instead of being lost.
        _refreshNow = false;
        // Released for the database round trip; holding it would block failing writes in
        // wakeRefresh() and the destructor.
        lock.unlock();
        refresh();
        lock.lock();
    }
}

// Only leaves a request, so the failed write returns without waiting for the read. Several
// requests before the loop wakes merge into one read.
void PlacedStore::wakeRefresh() {
    {
        std::lock_guard lock(_refreshMutex);
        _refreshNow = true;
    }
    _refreshWake.notify_one();
}

StoreOutcome PlacedStore::initialize(std::int32_t gameId, const InitializeFields& fields,
                                     const std::string& fieldsJson, std::int64_t receivedAt) {
    StoreOutcome outcome;
    Store* store = storeFor(gameId, outcome.result);
    if (store != nullptr) {
        outcome = store->initialize(gameId, fields, fieldsJson, receivedAt);
    }
    // Covers both a game storeFor() could not route and a write its cluster store failed.
    // UnknownGame does not wake the loop; a newly placed game is picked up by the next timed read.
    if (outcome.result == StoreResult::Failed) {
        wakeRefresh();
    }
    return outcome;
}

std::vector<StoreOutcome> PlacedStore::recordAll(std::span<const AcceptedRequest* const> requests) {
    std::vector<StoreOutcome> outcomes(requests.size());
    // Each cluster's share in one call, in the order given.
    std::unordered_map<Store*, std::vector<std::size_t>> shares;
    // Indices are kept so that outcomes return to their callers' positions. Games 1, 2, 1 with
    // game 1 on a and game 2 on b give a the indices 0 and 2, and b the index 1.
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (Store* store = storeFor(requests[i]->gameId, outcomes[i].result)) {
            shares[store].push_back(i);
        }
    }
    for (auto& [store, indices] : shares) {
        std::vector<const AcceptedRequest*> share;
        for (std::size_t i : indices) {
            share.push_back(requests[i]);
        }
        std::vector<StoreOutcome> stored = store->recordAll(share);
        // Should a store return fewer outcomes than requests, the rest keep the Failed that
        // storeFor() set.
        for (std::size_t k = 0; k < indices.size() && k < stored.size(); ++k) {
            outcomes[indices[k]] = std::move(stored[k]);
        }
    }
    if (std::any_of(outcomes.begin(), outcomes.end(),
                    [](const StoreOutcome& o) { return o.result == StoreResult::Failed; })) {
        wakeRefresh();
    }
    return outcomes;
}

std::size_t PlacedStore::writers() const {
    std::size_t all = 0;
    for (const Cluster& c : _clusters) {
        all += c.store->writers();
    }
    return all;
}

std::int64_t PlacedStore::purgeKeysBefore(std::int64_t before) {
    std::int64_t purged = 0;
    bool failed = false;
    for (const Cluster& c : _clusters) {
        const std::int64_t n = c.store->purgeKeysBefore(before);
        // One failing cluster does not stop the others from purging, but it turns the total into
        // -1: results of 5, -1 and 3 return -1 although 8 keys are gone.
        failed = failed || n < 0;
        purged += std::max<std::int64_t>(n, 0);
    }
    return failed ? -1 : purged;
}

std::vector<PlayerRow> PlacedStore::players() const {
    std::vector<PlayerRow> all;
    for (const Cluster& c : _clusters) {
        std::vector<PlayerRow> rows = c.store->players();
        all.insert(all.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    }
    return all;
}

std::optional<PlayerRow> PlacedStore::player(std::int64_t id) const {
    for (const Cluster& c : _clusters) {
        if (auto found = c.store->player(id)) {
            return found;
        }
    }
    return std::nullopt;
}

std::vector<ProgressRow> PlacedStore::progressSteps() const {
    return gathered<ProgressRow>(_clusters, [](const Store& s) { return s.progressSteps(); });
}

std::vector<StepTotal> PlacedStore::progressByStep() const {
    std::vector<StepTotal> all;
    for (const Cluster& c : _clusters) {
        for (const StepTotal& t : c.store->progressByStep()) {
            // Steps are matched by name across clusters and keep the order in which they first
            // appear. Counts of 4 and 6 for one step become a single entry of 10.
            const auto same = std::find_if(all.begin(), all.end(),
                                           [&](const StepTotal& a) { return a.stepName == t.stepName; });
            if (same == all.end()) {
                all.push_back(t);
            } else {
                same->records += t.records;
                same->count += t.count;
                same->totalDuration += t.totalDuration;
            }
        }
    }
    return all;
}

std::vector<SessionRow> PlacedStore::sessions() const {
    return gathered<SessionRow>(_clusters, [](const Store& s) { return s.sessions(); });
}

std::vector<EndpointCount> PlacedStore::requestCounts() const {
    // The ordered map adds up equal endpoints and also returns them sorted by name.
    std::map<std::string, std::int64_t> counts;
    for (const Cluster& c : _clusters) {
        for (const EndpointCount& e : c.store->requestCounts()) {
            counts[e.endpoint] += e.count;
        }
    }
    std::vector<EndpointCount> all;
    for (const auto& [endpoint, count] : counts) {
        all.push_back({endpoint, count});
    }
    return all;
}

std::vector<RequestRow> PlacedStore::requests() const {
    return gathered<RequestRow>(_clusters, [](const Store& s) { return s.requests(); });
}

std::int64_t PlacedStore::requestCount(const std::string& endpoint) const {
    std::int64_t all = 0;
    for (const Cluster& c : _clusters) {
        all += c.store->requestCount(endpoint);
    }
    return all;
}

std::int64_t PlacedStore::keyCount() const {
    std::int64_t all = 0;
    for (const Cluster& c : _clusters) {
        all += c.store->keyCount();
    }
    return all;
}

std::string PlacedStore::lastFailure() const {
    {
        // A placement failure is reported ahead of cluster failures. The scope ends the lock
        // before the cluster stores are asked, and the first one with a failure is the one named.
        std::lock_guard lock(_placementMutex);
        if (!_failure.empty()) {
            return "placement: " + _failure;
        }
    }
    for (const Cluster& c : _clusters) {
        if (std::string why = c.store->lastFailure(); !why.empty()) {
            return "cluster " + c.name + ": " + why;
        }
    }
    return {};
}

}  // namespace tracker
