/*
 * Runs one purge on the constructing thread, then repeats it on a background thread that sleeps
 * between runs and can be woken early to stop. The store must outlive this object.
 */
#include "tracker/store/key_purger.hpp"

#include <string>

namespace tracker {

KeyPurger::KeyPurger(Store& store, std::function<void(std::string_view)> log, Clock clock,
                     std::chrono::milliseconds interval)
    : _store(store), _log(std::move(log)), _clock(std::move(clock)) {
    if (!_clock) {
        _clock = [] {
            using namespace std::chrono;
            return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
        };
    }
    purge();
    _thread = std::thread([this, interval] {
        std::unique_lock lock(_mutex);
        // A timeout yields false and purges; a stop request yields true and ends the loop.
        while (!_stop.wait_for(lock, interval, [this] { return _stopping; })) {
            // Unlocked so the destructor can set the flag during a purge, though its join still
            // waits for that purge.
            lock.unlock();
            purge();
            lock.lock();
        }
    });
}

KeyPurger::~KeyPurger() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _stop.notify_all();
    _thread.join();
}

void KeyPurger::purge() {
    const std::int64_t purged = _store.purgeKeysBefore(_clock() - Store::kKeyRetentionMs);
    // Zero stays silent; a negative count means failure.
    if (_log && purged != 0) {
        _log(purged < 0 ? std::string("purging old idempotency keys failed")
                        : "purged " + std::to_string(purged) + " idempotency keys older than 7 days");
    }
}

}  // namespace tracker
