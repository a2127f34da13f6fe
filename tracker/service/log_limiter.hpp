#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace tracker {

// Keeps a flood of alike lines out of the log: at most `perSecond` lines of one kind (the
// caller's key, from a fixed small set) each second; the rest are counted and one line
// says how many were left out. Safe from any thread.
class LogLimiter {
public:
    using Clock = std::chrono::steady_clock;
    using Sink = std::function<void(std::string_view)>;

    LogLimiter(std::size_t perSecond, Sink sink);

    void write(std::string_view key, std::string_view line);
    // Writes the counts still owed; for shutdown.
    void flush();

private:
    struct Kind {
        Clock::time_point windowStart;
        std::size_t written = 0;
        std::size_t suppressed = 0;
    };
    void reportSuppressed(const std::string& key, Kind& kind);

    const std::size_t _perSecond;
    Sink _sink;
    std::mutex _mutex;
    std::map<std::string, Kind, std::less<>> _kinds;
};

}  // namespace tracker
