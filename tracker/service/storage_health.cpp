/*
 * Reports a run of store failures with two log lines, one from the failure that starts it and one
 * from the success that ends it; calls in between return nullopt.
 */
#include "tracker/service/storage_health.hpp"

#include "tracker/service/log_time.hpp"

namespace tracker {

std::optional<std::string> StorageHealth::failed(std::int64_t nowMs, std::string_view cause) {
    std::lock_guard lock(_mutex);
    ++_failures;
    if (_down) return std::nullopt;
    _down = true;
    _since = nowMs;
    // Counts the failure that opens the outage and drops the previous outage's total.
    _failures = 1;
    return "storage unavailable: " + (cause.empty() ? std::string("a write failed") : std::string(cause)) +
           "; requests are answered -1 (try again later) until it is back";
}

std::optional<std::string> StorageHealth::stored(std::int64_t nowMs) {
    std::lock_guard lock(_mutex);
    if (!_down) return std::nullopt;
    _down = false;
    // Adding 500 rounds to the nearest second: 1499 ms gives 1, 1500 ms gives 2.
    return "storage back after " + std::to_string((nowMs - _since + 500) / 1000) + " s (unavailable since " +
           isoUtcTime(_since) + "); " + std::to_string(_failures) + " requests were answered -1 meanwhile";
}

}  // namespace tracker
