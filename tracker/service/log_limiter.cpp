/*
 * Counts lines per key in one-second windows, all under one mutex. What a window left out is
 * reported by the key's next write after it, or by flush().
 */
#include "tracker/service/log_limiter.hpp"

namespace tracker {

LogLimiter::LogLimiter(std::size_t perSecond, Sink sink) : _perSecond(perSecond), _sink(std::move(sink)) {}

void LogLimiter::reportSuppressed(const std::string& key, Kind& kind) {
    if (kind.suppressed > 0) {
        _sink("(" + std::to_string(kind.suppressed) + " more lines like the last \"" + key + "\" left out)");
        kind.suppressed = 0;
    }
}

void LogLimiter::write(std::string_view key, std::string_view line) {
    std::lock_guard lock(_mutex);
    const auto now = Clock::now();
    auto it = _kinds.find(key);
    if (it == _kinds.end()) {
        it = _kinds.emplace(std::string(key), Kind{now}).first;
    }
    Kind& kind = it->second;
    // A window opens with a line, not on a clock tick. With perSecond 2, lines at 0.0, 0.1 and 0.2
    // s write two and count one; a line at 1.3 s reports it first.
    if (now - kind.windowStart >= std::chrono::seconds(1)) {
        reportSuppressed(it->first, kind);
        kind.windowStart = now;
        kind.written = 0;
    }
    if (kind.written >= _perSecond) {
        ++kind.suppressed;
        return;
    }
    ++kind.written;
    _sink(line);
}

void LogLimiter::flush() {
    std::lock_guard lock(_mutex);
    for (auto& [key, kind] : _kinds) {
        reportSuppressed(key, kind);
    }
}

}  // namespace tracker
