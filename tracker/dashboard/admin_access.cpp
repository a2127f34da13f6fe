/*
 * Decides who may use the dashboard: reads or creates the admin token file, recognises a presented
 * token by its digest, and keeps login sessions that expire. AdminTokens turns a matching token
 * into its holder's name, while the tag stored with a session lets holdsTag tell whether the token
 * behind it is still accepted. SessionBook files sessions under the hash of their id, in its own
 * map until keepIn hands it a SessionRows, and guards both with one mutex.
 */
#include "tracker/dashboard/admin_access.hpp"

#include "tracker/dashboard/session_rows.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace tracker::dashboard {

namespace {

std::array<unsigned char, 32> digestOf(std::string_view text) {
    std::array<unsigned char, 32> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
    return digest;
}

std::int64_t systemNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

// Empty text yields no token, so a caller must check the result before using it.
std::optional<AdminToken> AdminToken::fromText(std::string_view token) {
    if (token.empty()) return std::nullopt;
    AdminToken t;
    t._digest = digestOf(token);
    return t;
}

bool AdminToken::matches(std::string_view candidate) const {
    const auto digest = digestOf(candidate);
    return CRYPTO_memcmp(digest.data(), _digest.data(), digest.size()) == 0;
}

// Hashes "session:" followed by the 32 raw digest bytes and writes the first 16 bytes of the
// result as 32 hex digits. The same token gives the same tag in every process, so changing the
// prefix or the length would cut stored sessions off from their tokens.
std::string AdminToken::sessionTag() const {
    std::string input = "session:";
    input.append(reinterpret_cast<const char*>(_digest.data()), _digest.size());
    const auto tag = digestOf(input);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < 16; ++i) {
        hex += kDigits[tag[i] >> 4];
        hex += kDigits[tag[i] & 15];
    }
    return hex;
}

std::optional<std::string> AdminTokens::nameOf(std::string_view candidate) const {
    std::optional<std::string> found;
    for (const Entry& entry : _entries) {
        // matches stands first in the condition so that it still runs after a hit; swapping the
        // operands would skip later comparisons and let the time show which entry matched. The
        // first match gives the name.
        if (entry.token.matches(candidate) && !found) found = entry.name;
    }
    return found;
}

bool AdminTokens::holdsTag(std::string_view tag) const {
    bool held = false;
    // The comparison is the left operand of the || for the same reason: it runs for each entry
    // even once held is true.
    for (const Entry& entry : _entries) held = constantTimeEqual(entry.token.sessionTag(), tag) || held;
    return held;
}

std::optional<std::string> AdminTokens::tagOf(std::string_view name) const {
    for (const Entry& entry : _entries) {
        if (entry.name == name) return entry.token.sessionTag();
    }
    return std::nullopt;
}

namespace {

bool refuse(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

// getline has already removed the newline, so dropping a trailing carriage return lets files with
// CRLF line ends read the same.
std::string trimmed(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    std::size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
    return line.substr(start);
}

}  // namespace

std::optional<AdminTokens> readAdminTokens(const std::string& path, std::string* error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        refuse(error, "cannot read the admin token file " + path);
        return std::nullopt;
    }
    // Any permission bit for group or others refuses the file: 0640 & 077 leaves 040, while 0600
    // leaves 0.
    if ((info.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        refuse(error, "the admin token file " + path + " is open to others (mode " + mode +
                          "); make it readable by its owner alone: chmod 600 " + path);
        return std::nullopt;
    }
    std::ifstream in(path);
    if (!in) {
        refuse(error, "cannot read the admin token file " + path);
        return std::nullopt;
    }
    AdminTokens tokens;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = trimmed(std::move(line));
        if (line.empty() || line.front() == '#') continue;
        // The first blank ends the name, and trimming the rest allows several blanks before the
        // token. A blank still left inside the token means a third word, which is refused below.
        const auto gap = line.find_first_of(" \t");
        std::string name = gap == std::string::npos ? "admin" : line.substr(0, gap);
        const std::string token = gap == std::string::npos ? line : trimmed(line.substr(gap + 1));
        const std::string where = path + " line " + std::to_string(number);
        // The message names the holder and the line but leaves out the token text, since errors
        // may be logged.
        if (token.size() < kMinAdminTokenLength || token.find_first_of(" \t") != std::string::npos) {
            refuse(error, "the admin token of " + name + " in " + where + " is shorter than " +
                              std::to_string(kMinAdminTokenLength) + " characters (or holds a space)");
            return std::nullopt;
        }
        if (tokens.tagOf(name)) {
            refuse(error, "the name " + name + " is given twice in " + path);
            return std::nullopt;
        }
        // The length check above has ruled out an empty token, so fromText returns a value here.
        tokens.add(std::move(name), *AdminToken::fromText(token));
    }
    if (tokens.empty()) {
        refuse(error, "the admin token file " + path + " holds no token");
        return std::nullopt;
    }
    return tokens;
}

bool createAdminTokenFile(const std::string& path, std::string* error) {
    // O_EXCL makes the existence check and the creation one step: of two processes starting
    // together one creates the file, and the other gets EEXIST, which counts as success and leaves
    // the content alone.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return true;
        if (error) *error = "cannot create " + path;
        return false;
    }
    // 24 bytes become 48 hex digits, above the minimum of 32. With no name on the line,
    // readAdminTokens files the token under "admin".
    const std::string text = randomHex(24) + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written && error) *error = "cannot write " + path;
    return written;
}

std::string randomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    // RAND_bytes returns 1 on success. Anything else throws, because going on would hand out ids
    // and tokens made of predictable bytes.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1) {
        throw std::runtime_error("no random bytes");
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes * 2);
    for (unsigned char c : raw) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
    // CRYPTO_memcmp needs equal lengths, and hashing brings inputs of any length to 32 bytes.
    const auto da = digestOf(a);
    const auto db = digestOf(b);
    return CRYPTO_memcmp(da.data(), db.data(), da.size()) == 0;
}

namespace {

std::string idHash(std::string_view id) {
    const auto digest = digestOf(id);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : digest) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

}  // namespace

// An empty Clock tests false and is replaced by the system clock, so _clock can be called without
// a check.
SessionBook::SessionBook(Clock clock) : _clock(clock ? std::move(clock) : Clock(systemNowMs)) {}

SessionBook::~SessionBook() = default;

void SessionBook::keepIn(std::unique_ptr<SessionRows> rows) {
    std::lock_guard lock(_mutex);
    _sessions.clear();
    _rows = std::move(rows);
}

std::optional<std::pair<std::string, Session>> SessionBook::open(std::string tokenName,
                                                                 std::string tokenTag) {
    const std::int64_t now = _clock();
    Session session{randomHex(16), now + kLifetimeMs, std::move(tokenName), std::move(tokenTag)};
    std::string id = randomHex(16);
    std::lock_guard lock(_mutex);
    if (_rows) {
        // _sweptAt starts at 0, so with the system clock the first login sweeps. After a sweep at
        // 100,000 ms the next comes at 160,000 ms at the earliest.
        if (now - _sweptAt >= kSweepIntervalMs) {
            _rows->removeExpired(now);
            _sweptAt = now;
        }
        if (!_rows->insert(idHash(id), session)) return std::nullopt;
        // The caller gets the plain id, which cannot be recovered later, as only its hash was
        // stored.
        return std::pair{id, session};
    }
    // Without rows, each login clears expired sessions out of the map, so those never looked up
    // again do not pile up.
    std::erase_if(_sessions, [now](const auto& entry) { return entry.second.expiresAt <= now; });
    _sessions.emplace(idHash(id), session);
    return std::pair{id, session};
}

std::optional<Session> SessionBook::find(std::string_view id) {
    const std::string key = idHash(id);
    const std::int64_t now = _clock();
    std::lock_guard lock(_mutex);
    if (_rows) return _rows->find(key, now);
    const auto it = _sessions.find(key);
    if (it == _sessions.end()) return std::nullopt;
    // A session is over at expiresAt itself: opened at 0, it is found at 28,799,999 ms and gone at
    // 28,800,000.
    if (it->second.expiresAt <= now) {
        _sessions.erase(it);
        return std::nullopt;
    }
    return it->second;
}

void SessionBook::close(std::string_view id) {
    const std::string key = idHash(id);
    std::lock_guard lock(_mutex);
    if (_rows) return _rows->remove(key);
    // Closing an id that is not in the map does nothing, so a repeated logout is harmless.
    if (const auto it = _sessions.find(key); it != _sessions.end()) _sessions.erase(it);
}

}  // namespace tracker::dashboard
