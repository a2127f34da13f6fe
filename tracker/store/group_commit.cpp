#include "tracker/store/group_commit.hpp"

namespace tracker {

// Each request has its own lock for its outcome: a commit wakes only its own group, and the
// woken callers do not all queue for the one lock that committers take groups under.
struct GroupCommitStore::Pending {
    const AcceptedRequest* request = nullptr;
    std::mutex mutex;
    std::condition_variable finished;
    StoreOutcome outcome;
    bool done = false;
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
        std::unique_lock lock(p.mutex);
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
        {
            std::lock_guard lock(_mutex);
            _requests += group.size();
            ++_groups;
        }
        for (std::size_t i = 0; i < group.size(); ++i) {
            // Notified under its lock: the caller cannot return and free it before we let go.
            std::lock_guard lock(group[i]->mutex);
            group[i]->outcome = i < outcomes.size() ? std::move(outcomes[i]) : StoreOutcome{};
            group[i]->done = true;
            group[i]->finished.notify_one();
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
