#pragma once

#include "tracker/store/store.hpp"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tracker {

// The store on a PostgreSQL database through libpq: a small pool of connections, each with
// every statement prepared once; a connection found broken is reset (and its statements
// prepared again) before the next use, so the tracker carries on after the server restarts.
// Several tracker processes may share one database: player ids and idempotency keys are
// decided by the database's own locks and unique constraints.
class PostgresStore final : public Store {
public:
    static constexpr std::size_t kConnections = 16;
    static constexpr std::size_t kWriters = 12;  // the rest stay free for handshakes and reads

    // The epoch at which the caller believes a game lives on this database, or nullopt when
    // it does not; see tracker/store/placement.hpp.
    using GameGuard = std::function<std::optional<std::int64_t>(std::int32_t gameId)>;

    // `url`: a libpq connection URI or key=value string. With a `guard`, every handshake and
    // report checks the game's `game_home` row (active, at the guard's epoch) in its own
    // transaction and fails, storing nothing, when it does not match; the table is made on
    // open when missing.
    static std::unique_ptr<PostgresStore> open(const std::string& url, Mode mode, std::string* error,
                                               GameGuard guard = {});
    ~PostgresStore() override;

    StoreOutcome initialize(std::int32_t gameId, const InitializeFields& fields,
                            const std::string& fieldsJson, std::int64_t receivedAt) override;
    std::vector<StoreOutcome> recordAll(std::span<const AcceptedRequest* const> requests) override;
    std::size_t writers() const override { return kWriters; }
    std::int64_t purgeKeysBefore(std::int64_t before) override;

    std::vector<PlayerRow> players() const override;
    std::optional<PlayerRow> player(std::int64_t id) const override;
    std::vector<ProgressRow> progressSteps() const override;
    std::vector<StepTotal> progressByStep() const override;
    std::vector<SessionRow> sessions() const override;
    std::vector<EndpointCount> requestCounts() const override;
    std::vector<RequestRow> requests() const override;
    std::int64_t requestCount(const std::string& endpoint) const override;
    std::int64_t keyCount() const override;
    std::string lastFailure() const override;

    class Connection;

private:
    PostgresStore(std::string url, Mode mode, GameGuard guard);

    // Lends a connection, in working order when possible; returns it on destruction.
    class Lease;
    Lease lease() const;
    void noteNotAtHome(std::int32_t gameId);

    const std::string _url;
    const Mode _mode;
    const GameGuard _guard;
    mutable std::mutex _mutex;
    mutable std::condition_variable _returned;
    mutable std::vector<std::unique_ptr<Connection>> _idle;
    struct FailureNote {
        std::mutex mutex;
        std::string text;
    };
    std::shared_ptr<FailureNote> _failure = std::make_shared<FailureNote>();
    // Step names this process saw committed, per game: names are never taken out, so a
    // group whose names are all here needs no game's step-name lock.
    std::mutex _knownStepsMutex;
    std::unordered_map<std::int32_t, std::unordered_set<std::string>> _knownSteps;
};

}  // namespace tracker
