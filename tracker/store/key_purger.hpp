#pragma once

#include "tracker/store/store.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

namespace tracker {

// Forgets idempotency keys older than Store::kKeyRetentionMs: once when made, then every
// `interval` on its own thread, until destroyed. A key is only needed while its client may
// still resend, and clients give up long before a week.
class KeyPurger {
public:
    using Clock = std::function<std::int64_t()>;  // ms since the epoch

    KeyPurger(Store& store, std::function<void(std::string_view)> log, Clock clock = {},
              std::chrono::milliseconds interval = std::chrono::hours(1));
    ~KeyPurger();
    KeyPurger(const KeyPurger&) = delete;
    KeyPurger& operator=(const KeyPurger&) = delete;

private:
    void purge();

    Store& _store;
    std::function<void(std::string_view)> _log;
    Clock _clock;
    std::mutex _mutex;
    std::condition_variable _stop;
    bool _stopping = false;
    std::thread _thread;
};

}  // namespace tracker
