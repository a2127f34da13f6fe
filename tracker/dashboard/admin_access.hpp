#pragma once
// Who may use the dashboard: named admin tokens (each held only as its digest), and the
// browser sessions made by logging in with one. Each session has its own CSRF token.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tracker::dashboard {

class AdminToken {
public:
    static std::optional<AdminToken> fromText(std::string_view token);
    // Compares digests in constant time; never keeps or logs the candidate.
    bool matches(std::string_view candidate) const;
    // What a session opened with this token keeps to tell it still holds: a digest of the
    // digest, so no stored session names the token's own digest.
    std::string sessionTag() const;

private:
    std::array<unsigned char, 32> _digest{};
};

// A token in the file is at least this long: 32 random characters are beyond guessing at
// any rate the login allows; `a` was taken once.
inline constexpr std::size_t kMinAdminTokenLength = 32;

// The tokens the dashboard takes, each with the name of whoever holds it.
class AdminTokens {
public:
    AdminTokens() = default;
    // One token, named "admin" (the file's old form).
    AdminTokens(AdminToken token) { add("admin", token); }  // NOLINT: one token is a set of one

    void add(std::string name, AdminToken token) { _entries.push_back({std::move(name), token}); }
    bool empty() const { return _entries.empty(); }
    std::size_t size() const { return _entries.size(); }
    // The name of the token `candidate` is; every token is compared, in constant time each.
    std::optional<std::string> nameOf(std::string_view candidate) const;
    // True when a session tagged `tag` was opened with one of these tokens.
    bool holdsTag(std::string_view tag) const;
    std::optional<std::string> tagOf(std::string_view name) const;

private:
    struct Entry {
        std::string name;
        AdminToken token;
    };
    std::vector<Entry> _entries;
};

// The token file: one "NAME TOKEN" per line (a line of one word is a token named "admin";
// blank lines and lines starting with '#' are skipped). Refused, with the reason: a file
// that its group or others may read or write (as ssh refuses such a key), no token, a
// token shorter than kMinAdminTokenLength, a name given twice.
std::optional<AdminTokens> readAdminTokens(const std::string& path, std::string* error = nullptr);
// Creates the file (mode 0600) with a fresh random token unless it exists.
bool createAdminTokenFile(const std::string& path, std::string* error = nullptr);

struct Session {
    std::string csrfToken;
    std::int64_t expiresAt = 0;  // ms since the epoch
    std::string tokenName;       // who logged in
    std::string tokenTag;        // AdminToken::sessionTag() of the token used
};

class SessionRows;

// Random session ids (128 bits, hex) with an expiry. Only the SHA-256 of an id is kept, as
// the key it is found by: in memory, or in the database (SessionRows) where every tracker
// process on it sees the same sessions.
class SessionBook {
public:
    using Clock = std::function<std::int64_t()>;  // ms since the epoch
    static constexpr std::int64_t kLifetimeMs = 8LL * 3600 * 1000;
    // Expired rows are deleted at most this often, by the next login.
    static constexpr std::int64_t kSweepIntervalMs = 60'000;

    explicit SessionBook(Clock clock = {});
    ~SessionBook();
    // From now on sessions live in `rows` (those held in memory so far are dropped).
    void keepIn(std::unique_ptr<SessionRows> rows);

    // A new session id and its CSRF token, for the holder of the token named `tokenName`;
    // nullopt when it could not be kept.
    std::optional<std::pair<std::string, Session>> open(std::string tokenName = {},
                                                        std::string tokenTag = {});
    std::optional<Session> find(std::string_view id);
    void close(std::string_view id);

private:
    Clock _clock;
    std::mutex _mutex;
    std::map<std::string, Session, std::less<>> _sessions;  // by the id's hash
    std::unique_ptr<SessionRows> _rows;
    std::int64_t _sweptAt = 0;
};

std::string randomHex(std::size_t bytes);
bool constantTimeEqual(std::string_view a, std::string_view b);

}  // namespace tracker::dashboard
