#include "tracker/store/group_commit.hpp"

#include <atomic>
#include <thread>

namespace tracker {

struct GroupCommitStore::Pending {
    const AcceptedRequest* request = nullptr;
    StoreOutcome outcome;
    // The waiter sleeps on this word itself, which the committer sets and signals directly.
    // With a lock and condition variable per request, the committer had to signal under the
    // lock (the waiter frees all this once it returns), and the woken waiter then blocked at
    // once on that lock: two more futex calls and a switch per request.
    enum State : int { kWaiting, kReady, kReleased };
    std::atomic<int> state{kWaiting};

    void finish(StoreOutcome result) {
        outcome = std::move(result);
        state.store(kReady, std::memory_order_release);
        state.notify_one();
        // The last touch: from here on the waiter may return and free this.
        state.store(kReleased, std::memory_order_release);
    }
    StoreOutcome wait() {
        state.wait(kWaiting, std::memory_order_acquire);
        // Ready: woken while the committer is still in notify_one, a moment at most.
        while (state.load(std::memory_order_acquire) != kReleased) {
            std::this_thread::yield();
        }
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
