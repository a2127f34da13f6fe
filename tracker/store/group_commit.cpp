/*
 * Callers place pointers to their own Pending entries in one shared queue and sleep until each is
 * marked done. Committer threads take entries from the front, store them through the inner store
 * with the mutex released, then write the outcomes back under it. That mutex guards the queue, the
 * stop flag, the entries' results and both counters.
 */
#include "tracker/store/group_commit.hpp"

namespace tracker {

struct GroupCommitStore::Pending {
    const AcceptedRequest* request = nullptr;
    StoreOutcome outcome;
    bool done = false;
    std::condition_variable finished;  // one per request: a commit wakes only its own group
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
    // Sized once and never grown, because the queue holds raw pointers into it; the entries must
    // outlive the waits below.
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
    std::unique_lock lock(_mutex);
    for (Pending& p : pending) {
        // Entries may finish in any order across groups; waiting in input order keeps outcomes[i]
        // matched to requests[i].
        p.finished.wait(lock, [&] { return p.done; });
        outcomes.push_back(std::move(p.outcome));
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
            // Stopping alone does not end the loop: a queue that still holds entries is drained
            // first, so no caller is left waiting.
            if (_queue.empty()) {
                return;  // stopping, and nothing is left to store
            }
            group.clear();
            // With 600 entries queued, successive groups take 256, 256 and 88, so one caller's
            // requests can span several groups.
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
        {
            std::lock_guard lock(_mutex);
            for (std::size_t i = 0; i < group.size(); ++i) {
                // A missing outcome becomes a default one, so its caller still wakes.
                group[i]->outcome = i < outcomes.size() ? std::move(outcomes[i]) : StoreOutcome{};
                group[i]->done = true;
                // Notified under the lock: once it is released, the caller may return and destroy
                // this entry with its condition variable.
                group[i]->finished.notify_one();
            }
            _requests += group.size();
            ++_groups;
        }
    }
}

std::uint64_t GroupCommitStore::groupedRequests() const {
    std::lock_guard lock(_mutex);
    return _requests;
}

std::uint64_t GroupCommitStore::groups() const {
    std::lock_guard lock(_mutex);
    return _groups;
}

}  // namespace tracker
