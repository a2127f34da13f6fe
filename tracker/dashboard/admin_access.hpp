#pragma once
// Who may use the dashboard: one admin token (held only as its digest), and the browser
// sessions made by logging in with it. Each session has its own CSRF token.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tracker::dashboard {

class AdminToken {
public:
    static std::optional<AdminToken> fromText(std::string_view token);
    // Compares digests in constant time; never keeps or logs the candidate.
    bool matches(std::string_view candidate) const;

private:
    std::array<unsigned char, 32> _digest{};
};

// The token file's first line; empty or unreadable is an error.
std::optional<AdminToken> readAdminTokenFile(const std::string& path, std::string* error = nullptr);
// Creates the file (mode 0600) with a fresh random token unless it exists.
bool createAdminTokenFile(const std::string& path, std::string* error = nullptr);

struct Session {
    std::string csrfToken;
    std::int64_t expiresAt = 0;  // ms since the epoch
    std::string name;            // whose token opened it, for "who changed it"
};

// The name of a token given without one.
inline constexpr const char* kDefaultTokenName = "admin";

// Random session ids (128 bits, hex) with an expiry; the book forgets expired ones.
class SessionBook {
public:
    using Clock = std::function<std::int64_t()>;  // ms since the epoch
    static constexpr std::int64_t kLifetimeMs = 8LL * 3600 * 1000;

    explicit SessionBook(Clock clock = {});

    // A new session id and its CSRF token, for the holder of the token named `name`.
    std::pair<std::string, Session> open(std::string name = kDefaultTokenName);
    std::optional<Session> find(std::string_view id);
    void close(std::string_view id);

private:
    Clock _clock;
    std::mutex _mutex;
    std::map<std::string, Session, std::less<>> _sessions;
};

std::string randomHex(std::size_t bytes);
bool constantTimeEqual(std::string_view a, std::string_view b);

}  // namespace tracker::dashboard
