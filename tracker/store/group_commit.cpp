#include "tracker/store/group_commit.hpp"

#include <atomic>

namespace tracker {

struct GroupCommitStore::Pending {
    const AcceptedRequest* request = nullptr;
    StoreOutcome outcome;
    // Each request's own lock and signal: a commit's wake-ups never contend for the queue's
    // lock with each other nor with requests being queued.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;

    void finish(StoreOutcome result) {
        std::lock_guard lock(mutex);
        outcome = std::move(result);
        done = true;
        // Under the lock: once it is released the waiter may return and free this.
        finished.notify_one();
    }
    StoreOutcome wait() {
        std::unique_lock lock(mutex);
        finished.wait(lock, [this] { return done; });
        return std::move(outcome);
    }
};

GroupCommitStore::GroupCommitStore(std::unique_ptr<Store> inner) : _inner(std::move(inner)) {
    for (std::size_t i = 0; i < _inner->writers(); ++i) {
        _committers.emplace_back([this] { commitLoop(); });
    }
}

GroupCommitStore::~GroupCommitStore() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _queued.notify_all();
    for (std::thread& t : _committers) {
        t.join();
    }
}

std::vector<StoreOutcome> GroupCommitStore::recordAll(std::span<const AcceptedRequest* const> requests) {
    std::vector<Pending> pending(requests.size());
    {
        std::lock_guard lock(_mutex);
        for (std::size_t i = 0; i < requests.size(); ++i) {
            pending[i].request = requests[i];
            _queue.push_back(&pending[i]);
        }
    }
    _queued.notify_one();
    std::vector<StoreOutcome> outcomes;
    outcomes.reserve(requests.size());
    for (Pending& p : pending) {
        outcomes.push_back(p.wait());
    }
    return outcomes;
}

void GroupCommitStore::commitLoop() {
    std::vector<Pending*> group;
    std::vector<const AcceptedRequest*> requests;
    for (;;) {
        {
            std::unique_lock lock(_mutex);
            _queued.wait(lock, [this] { return _stopping || !_queue.empty(); });
            if (_queue.empty()) {
                return;  // stopping, and nothing is left to store
            }
            group.clear();
            while (!_queue.empty() && group.size() < kMaxGroup) {
                group.push_back(_queue.front());
                _queue.pop_front();
            }
            if (!_queue.empty()) {
                _queued.notify_one();  // another committer can start on the rest meanwhile
            }
        }
        requests.clear();
        for (Pending* p : group) {
            requests.push_back(p->request);
        }
        std::vector<StoreOutcome> outcomes = _inner->recordAll(requests);
        _requests.fetch_add(group.size(), std::memory_order_relaxed);
        _groups.fetch_add(1, std::memory_order_relaxed);
        for (std::size_t i = 0; i < group.size(); ++i) {
            group[i]->finish(i < outcomes.size() ? std::move(outcomes[i]) : StoreOutcome{});
        }
    }
}

std::uint64_t GroupCommitStore::groupedRequests() const { return _requests.load(std::memory_order_relaxed); }

std::uint64_t GroupCommitStore::groups() const { return _groups.load(std::memory_order_relaxed); }

}  // namespace tracker
