/*
 * Slows down password guessing by counting failed logins per address and over all addresses.
 * failed() records a failure and lockedFor() reads those records, so it has to be asked before a
 * password is checked. Each method takes the same mutex, and all times must be milliseconds from
 * one clock.
 */
#include "tracker/dashboard/login_guard.hpp"

#include <algorithm>

namespace tracker::dashboard {

// Gives the longer of the two waits in milliseconds. It also counts a refusal when there is one,
// so call it once per attempt.
std::optional<std::int64_t> LoginGuard::lockedFor(const std::string& address, std::int64_t now) {
    std::lock_guard lock(_mutex);
    std::int64_t wait = 0;
    if (const auto it = _addresses.find(address); it != _addresses.end()) {
        wait = std::max<std::int64_t>(wait, it->second.lockedUntil - now);
    }
    while (!_lastMinute.empty() && _lastMinute.front() <= now - 60'000) _lastMinute.pop_front();
    if (_lastMinute.size() >= kOverallFailuresPerMinute) {
        // The wait lasts until the oldest kept failure is a minute old: one at 100000, asked at
        // 130000, gives 30000.
        wait = std::max<std::int64_t>(wait, _lastMinute.front() + 60'000 - now);
    }
    if (wait <= 0) return std::nullopt;
    ++_refusedWhileLocked;
    return wait;
}

std::optional<std::string> LoginGuard::failed(const std::string& address, std::int64_t now) {
    std::lock_guard lock(_mutex);
    // Only a new address needs room. Entries that are both forgotten and unlocked go first; if
    // none are, one entry is dropped to keep the map bounded.
    if (_addresses.size() >= kAddressesKept && _addresses.find(address) == _addresses.end()) {
        std::erase_if(_addresses, [&](const auto& entry) {
            return entry.second.lastFailure <= now - kForgetMs && entry.second.lockedUntil <= now;
        });
        if (_addresses.size() >= kAddressesKept) _addresses.erase(_addresses.begin());
    }
    Address& entry = _addresses[address];
    // Reset before counting, so a failure after a long pause counts as the first.
    if (entry.lastFailure <= now - kForgetMs) entry.failures = 0;
    ++entry.failures;
    entry.lastFailure = now;
    // Each further failure past the limit starts the lockout anew from `now`.
    if (entry.failures >= kFailuresBeforeLockout) entry.lockedUntil = now + kLockoutMs;
    ++_failures;
    _lastMinute.push_back(now);
    while (_lastMinute.size() > kOverallFailuresPerMinute) _lastMinute.pop_front();
    _recent.push_front({now, address});
    if (_recent.size() > kRecentKept) _recent.pop_back();

    const std::int64_t minute = now / 60'000;
    if (minute != _logMinute) {
        _logMinute = minute;
        _logLines = 0;
    }
    // Only the log line is held back; the failure is already counted above. The next line written
    // reports how many were skipped.
    if (_logLines == kLogLinesPerMinute) {
        ++_unlogged;
        return std::nullopt;
    }
    ++_logLines;
    std::string line =
        "dashboard login failed from " + address + " (" + std::to_string(entry.failures) + " in a row";
    if (entry.failures >= kFailuresBeforeLockout) {
        line += ", locked out for " + std::to_string(kLockoutMs / 1000) + " s";
    }
    line += ")";
    if (_unlogged > 0) {
        line += "; " + std::to_string(_unlogged) + " failures not logged before this one";
        _unlogged = 0;
    }
    return line;
}

// Clears this address alone; the overall count for the last minute stays.
void LoginGuard::succeeded(const std::string& address) {
    std::lock_guard lock(_mutex);
    _addresses.erase(address);
}

std::vector<LoginGuard::Failure> LoginGuard::recent() const {
    std::lock_guard lock(_mutex);
    // Copied while the lock is held, newest first, so the caller can read it without the lock.
    return {_recent.begin(), _recent.end()};
}

std::int64_t LoginGuard::failures() const {
    std::lock_guard lock(_mutex);
    return _failures;
}

std::int64_t LoginGuard::refusedWhileLocked() const {
    std::lock_guard lock(_mutex);
    return _refusedWhileLocked;
}

}  // namespace tracker::dashboard
