#pragma once

#include "tracker/store/store.hpp"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tracker {

// A store that commits the reports of many requests in one transaction: record() queues
// the request and waits; `writers()` committer threads each take whatever has queued up
// (at most kMaxGroup) and store it with one recordAll(). A commit then costs one flush for
// the whole group, and a request is answered only after its group committed. Under light
// load a group is one request and nothing waits. Everything else goes straight through.
class GroupCommitStore final : public Store {
public:
    static constexpr std::size_t kMaxGroup = 256;

    explicit GroupCommitStore(std::unique_ptr<Store> inner);
    ~GroupCommitStore() override;  // stores what is queued, then stops the committers

    StoreOutcome initialize(std::int32_t gameId, const InitializeFields& fields,
                            const std::string& fieldsJson, std::int64_t receivedAt) override {
        return _inner->initialize(gameId, fields, fieldsJson, receivedAt);
    }
    // Waits for the group of each request; groups are formed across callers.
    std::vector<StoreOutcome> recordAll(std::span<const AcceptedRequest* const> requests) override;
    std::size_t writers() const override { return _inner->writers(); }
    std::string lastFailure() const override { return _inner->lastFailure(); }
    std::int64_t purgeKeysBefore(std::int64_t before) override { return _inner->purgeKeysBefore(before); }

    std::vector<PlayerRow> players() const override { return _inner->players(); }
    std::optional<PlayerRow> player(std::int64_t id) const override { return _inner->player(id); }
    std::vector<ProgressRow> progressSteps() const override { return _inner->progressSteps(); }
    std::vector<StepTotal> progressByStep() const override { return _inner->progressByStep(); }
    std::vector<SessionRow> sessions() const override { return _inner->sessions(); }
    std::vector<EndpointCount> requestCounts() const override { return _inner->requestCounts(); }
    std::vector<RequestRow> requests() const override { return _inner->requests(); }
    std::int64_t requestCount(const std::string& endpoint) const override {
        return _inner->requestCount(endpoint);
    }
    std::int64_t keyCount() const override { return _inner->keyCount(); }

    // Requests stored and groups committed so far; their ratio is the mean group size.
    std::uint64_t groupedRequests() const;
    std::uint64_t groups() const;

private:
    struct Pending;
    void commitLoop();

    std::unique_ptr<Store> _inner;
    mutable std::mutex _mutex;
    std::condition_variable _queued;
    std::deque<Pending*> _queue;
    bool _stopping = false;
    std::uint64_t _requests = 0;
    std::uint64_t _groups = 0;
    std::vector<std::thread> _committers;
};

}  // namespace tracker
