#pragma once
// Failed dashboard logins: each one is answered slowly, an address that keeps failing is
// locked out for a while, and so is everyone once failures from all addresses together
// pass a rate. Failures are logged (a bounded number of lines) and the latest are kept
// for the dashboard to show.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tracker::dashboard {

class LoginGuard {
public:
    // A person mistypes a few times; a guesser does not stop.
    static constexpr int kFailuresBeforeLockout = 5;
    static constexpr std::int64_t kLockoutMs = 60'000;
    // An address's failures are forgotten after this long without one.
    static constexpr std::int64_t kForgetMs = 15 * 60'000;
    // Every failed answer waits this long: one connection makes at most 4 guesses a second.
    static constexpr std::int64_t kFailureDelayMs = 250;
    // Failures from every address together in one minute before all logins wait.
    static constexpr std::size_t kOverallFailuresPerMinute = 60;
    // Log lines about failures per minute; the rest are counted in the next line.
    static constexpr std::size_t kLogLinesPerMinute = 20;
    static constexpr std::size_t kRecentKept = 20;         // shown on the dashboard
    static constexpr std::size_t kAddressesKept = 10'000;  // the table of addresses stays bounded

    struct Failure {
        std::int64_t at = 0;  // ms since the epoch
        std::string address;
    };

    // Milliseconds the address must still wait before a token is even looked at; nullopt
    // when it may try now.
    std::optional<std::int64_t> lockedFor(const std::string& address, std::int64_t now);
    // Notes a failure; the log line to write, or nullopt when this minute's lines are used.
    std::optional<std::string> failed(const std::string& address, std::int64_t now);
    void succeeded(const std::string& address);

    std::vector<Failure> recent() const;  // newest first
    std::int64_t failures() const;        // since start
    std::int64_t refusedWhileLocked() const;

private:
    struct Address {
        int failures = 0;
        std::int64_t lastFailure = 0;
        std::int64_t lockedUntil = 0;
    };

    mutable std::mutex _mutex;
    std::unordered_map<std::string, Address> _addresses;
    std::deque<std::int64_t> _lastMinute;  // times of the latest failures, oldest first
    std::deque<Failure> _recent;
    std::int64_t _failures = 0;
    std::int64_t _refusedWhileLocked = 0;
    std::int64_t _logMinute = -1;
    std::size_t _logLines = 0;
    std::size_t _unlogged = 0;
};

}  // namespace tracker::dashboard
