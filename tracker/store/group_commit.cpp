#include "tracker/store/group_commit.hpp"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <thread>

namespace tracker {

namespace {

// Linux futexes on the word itself. C++20's atomic wait spins and yields a few times before
// it sleeps: 4.4 sched_yield calls per report under load, for a commit milliseconds away.
static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free);

void sleepWhile(std::atomic<int>& word, int value) {
    while (word.load(std::memory_order_acquire) == value) {
        // Returns at once if the word changed meanwhile; a signal or a stray wake-up loops.
        ::syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
    }
}

void wakeOne(std::atomic<int>& word) {
    ::syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace

struct GroupCommitStore::Pending {
    const AcceptedRequest* request = nullptr;
    StoreOutcome outcome;
    // A group's wake-ups form a binary tree: the committer wakes the group's first request
    // and each woken request wakes the two after it before it returns. The single SQLite
    // writer then makes one wake-up call per group instead of one per request (a fifth of
    // its time at groups of 150), and the rest spread over the requests' own threads.
    std::array<Pending*, 2> next{};
    // The waiter sleeps on this word itself (no lock to take again once woken): set to ready
    // and signalled, then released once the waker no longer touches it.
    enum State : int { kWaiting, kReady, kReleased };
    std::atomic<int> state{kWaiting};

    void release() {
        state.store(kReady, std::memory_order_release);
        wakeOne(state);
        // The last touch: from here on the waiter may return and free this.
        state.store(kReleased, std::memory_order_release);
    }
    StoreOutcome wait() {
        sleepWhile(state, kWaiting);
        // Ready: woken while the waker is still in its wake-up call, a moment at most.
        while (state.load(std::memory_order_acquire) != kReleased) {
            std::this_thread::yield();
        }
        // Their outcomes are in: the committer set every one before it woke the first.
        for (Pending* p : next) {
            if (p != nullptr) {
                p->release();
            }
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
        const std::size_t size = group.size();
        for (std::size_t i = 0; i < size; ++i) {
            group[i]->outcome = i < outcomes.size() ? std::move(outcomes[i]) : StoreOutcome{};
            group[i]->next = {2 * i + 1 < size ? group[2 * i + 1] : nullptr,
                              2 * i + 2 < size ? group[2 * i + 2] : nullptr};
        }
        // A request queued with others by one caller comes after them in the group, and so
        // is woken after them: the caller, waiting for each in turn, never waits for a
        // request whose waker is itself.
        group.front()->release();
    }
}

std::uint64_t GroupCommitStore::groupedRequests() const { return _requests.load(std::memory_order_relaxed); }

std::uint64_t GroupCommitStore::groups() const { return _groups.load(std::memory_order_relaxed); }

}  // namespace tracker
