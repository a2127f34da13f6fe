/*
 * Runs queued jobs on threads that are started only when the idle ones do not suffice, up to a
 * fixed number. enqueue() puts a job in the queue that the threads empty in work(); beyond the
 * limit it stays queued and _onFull is told. The mutex guards the queue, the threads and the idle
 * count, and is released while a job or _onFull runs.
 */
#include "tracker/transport/worker_pool.hpp"

#include <algorithm>
#include <system_error>

namespace tracker {

WorkerPool::WorkerPool(std::size_t maxWorkers, OnFull onFull)
    : _maxWorkers(std::max<std::size_t>(1, maxWorkers)), _onFull(std::move(onFull)) {}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::enqueue(std::function<void()> job) {
    std::unique_lock lock(_mutex);
    if (_shuttingDown) {
        lock.unlock();
        job();  // nobody is left to run it, and dropping it would leak its connection
        return;
    }
    _jobs.push_back(std::move(job));
    // Jobs not yet picked up count too: with one idle worker, a second job queued before it wakes
    // starts a thread.
    if (_jobs.size() <= _idle) {
        lock.unlock();
        _wake.notify_one();
        return;
    }
    if (_threads.size() < _maxWorkers) {
        try {
            _threads.emplace_back([this] { work(); });
            return;
        } catch (const std::system_error&) {
            // Out of threads: the job waits for a worker that exists, or runs here.
            if (!_threads.empty()) {
                return;
            }
            // The lock has been held since the push, so the last job is still this one.
            std::function<void()> only = std::move(_jobs.back());
            _jobs.pop_back();
            lock.unlock();
            only();
            return;
        }
    }
    const std::size_t waiting = _jobs.size() - std::min(_jobs.size(), _idle);
    lock.unlock();
    if (_onFull) {
        _onFull(waiting);
    }
}

void WorkerPool::shutdown() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(_mutex);
        _shuttingDown = true;
        // Joined from a local list without the lock, which the workers need in order to finish.
        threads.swap(_threads);
    }
    _wake.notify_all();
    for (std::thread& t : threads) {
        t.join();
    }
}

std::size_t WorkerPool::workers() const {
    std::lock_guard lock(_mutex);
    return _threads.size();
}

std::size_t WorkerPool::idleWorkers() const {
    std::lock_guard lock(_mutex);
    return _idle;
}

void WorkerPool::work() {
    std::unique_lock lock(_mutex);
    for (;;) {
        if (!_jobs.empty()) {
            std::function<void()> job = std::move(_jobs.front());
            _jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
            continue;
        }
        // Checked only with the queue empty, so jobs queued before shutdown() still run.
        if (_shuttingDown) {
            return;
        }
        ++_idle;
        _wake.wait(lock, [this] { return !_jobs.empty() || _shuttingDown; });
        --_idle;
    }
}

}  // namespace tracker
