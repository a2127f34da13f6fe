#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tracker {

// The task queue behind the tracker's server. cpp-httplib hands each accepted connection to
// one job that runs for as long as the connection stays open, keep-alive waits included.
// Its own pool has a fixed handful of workers (8 on a small machine), so a crowd of clients
// waited in line behind a few idle keep-alive connections until their connects or reads
// timed out. This pool makes a worker whenever a job finds none idle, up to `maxWorkers`,
// and keeps the workers until shutdown; beyond the limit jobs wait their turn.
class WorkerPool final : public httplib::TaskQueue {
public:
    // Called (on the enqueuing thread) with the number of jobs waiting whenever a job has to
    // wait because every worker is busy.
    using OnFull = std::function<void(std::size_t waiting)>;

    explicit WorkerPool(std::size_t maxWorkers, OnFull onFull = {});
    ~WorkerPool() override;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void enqueue(std::function<void()> job) override;
    // Runs the jobs still waiting, then joins every worker. Later jobs run on the caller.
    void shutdown() override;

    std::size_t workers() const;
    std::size_t idleWorkers() const;
    std::size_t maxWorkers() const { return _maxWorkers; }

private:
    void work();

    const std::size_t _maxWorkers;
    const OnFull _onFull;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    std::vector<std::thread> _threads;
    std::size_t _idle = 0;
    bool _shuttingDown = false;
};

}  // namespace tracker
