#include "tracker/transport/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tracker {
namespace {

using namespace std::chrono_literals;

// Jobs that hold their worker until the gate opens, as a kept-alive connection does.
class Gate {
public:
    void open() {
        {
            std::lock_guard lock(_mutex);
            _open = true;
        }
        _changed.notify_all();
    }
    void pass() {
        std::unique_lock lock(_mutex);
        ++_waiting;
        _changed.notify_all();
        _changed.wait(lock, [this] { return _open; });
    }
    // False if fewer than `count` jobs came to the gate within the time.
    bool waitForWaiting(int count) {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, 10s, [&] { return _waiting >= count; });
    }
    int waiting() const {
        std::lock_guard lock(_mutex);
        return _waiting;
    }

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    int _waiting = 0;
    bool _open = false;
};

TEST(WorkerPool, EveryJobGetsAWorkerOfItsOwnUpToTheLimit) {
    WorkerPool pool(64);
    EXPECT_EQ(pool.workers(), 0u);  // none made before there is work
    Gate gate;
    std::atomic<int> finished{0};
    constexpr int kJobs = 40;  // far more than cpp-httplib's own pool would run at once
    for (int i = 0; i < kJobs; ++i) {
        pool.enqueue([&] {
            gate.pass();
            ++finished;
        });
    }
    ASSERT_TRUE(gate.waitForWaiting(kJobs)) << gate.waiting() << " jobs running";
    EXPECT_EQ(pool.workers(), std::size_t{kJobs});
    gate.open();
    pool.shutdown();
    EXPECT_EQ(finished, kJobs);
}

TEST(WorkerPool, BeyondTheLimitJobsWaitTheirTurn) {
    WorkerPool pool(3);
    Gate gate;
    std::atomic<int> finished{0};
    for (int i = 0; i < 5; ++i) {
        pool.enqueue([&] {
            gate.pass();
            ++finished;
        });
    }
    ASSERT_TRUE(gate.waitForWaiting(3));
    EXPECT_EQ(pool.workers(), 3u);
    EXPECT_EQ(gate.waiting(), 3);  // three workers, so no fourth job can have started
    EXPECT_EQ(finished, 0);
    gate.open();
    pool.shutdown();  // runs the two that waited before it returns
    EXPECT_EQ(finished, 5);
    EXPECT_EQ(pool.workers(), 0u);
}

TEST(WorkerPool, AnIdleWorkerIsReusedAndLateJobsRunOnTheCaller) {
    WorkerPool pool(8);
    std::mutex mutex;
    std::condition_variable done;
    std::thread::id ranOn;
    int runs = 0;
    const auto job = [&] {
        std::lock_guard lock(mutex);
        ranOn = std::this_thread::get_id();
        ++runs;
        done.notify_all();
    };
    pool.enqueue(job);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(done.wait_for(lock, 10s, [&] { return runs == 1; }));
    }
    const std::thread::id worker = ranOn;
    EXPECT_NE(worker, std::this_thread::get_id());
    const auto waitUntilIdle = [&] {
        for (int i = 0; i < 10000 && pool.idleWorkers() == 0; ++i) {
            std::this_thread::sleep_for(1ms);
        }
        return pool.idleWorkers() == 1;
    };
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(waitUntilIdle());
        pool.enqueue(job);
        std::unique_lock lock(mutex);
        ASSERT_TRUE(done.wait_for(lock, 10s, [&] { return runs == i + 2; }));
        EXPECT_EQ(ranOn, worker) << "a new worker although one was idle";
    }
    EXPECT_EQ(pool.workers(), 1u);

    pool.shutdown();
    pool.enqueue(job);  // a connection accepted while stopping is still served, not leaked
    EXPECT_EQ(runs, 7);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

}  // namespace
}  // namespace tracker
