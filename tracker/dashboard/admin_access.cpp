#include "tracker/dashboard/admin_access.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::optional<AdminToken> readAdminTokenFile(const std::string& path, std::string* error) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) {
        if (error) *error = "cannot read the admin token file " + path;
        return std::nullopt;
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
        line.pop_back();
    }
    auto token = AdminToken::fromText(line);
    if (!token && error) *error = "the admin token file " + path + " is empty";
    return token;
}

bool createAdminTokenFile(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return true;
        if (error) *error = "cannot create " + path;
        return false;
    }
    const std::string text = randomHex(24) + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written && error) *error = "cannot write " + path;
    return written;
}

std::string randomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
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
    const auto da = digestOf(a);
    const auto db = digestOf(b);
    return CRYPTO_memcmp(da.data(), db.data(), da.size()) == 0;
}

SessionBook::SessionBook(Clock clock) : _clock(clock ? std::move(clock) : Clock(systemNowMs)) {}

std::pair<std::string, Session> SessionBook::open(std::string name) {
    const std::int64_t now = _clock();
    Session session{randomHex(16), now + kLifetimeMs, std::move(name)};
    std::string id = randomHex(16);
    std::lock_guard lock(_mutex);
    std::erase_if(_sessions, [now](const auto& entry) { return entry.second.expiresAt <= now; });
    _sessions.emplace(id, session);
    return {id, session};
}

std::optional<Session> SessionBook::find(std::string_view id) {
    std::lock_guard lock(_mutex);
    const auto it = _sessions.find(id);
    if (it == _sessions.end()) return std::nullopt;
    if (it->second.expiresAt <= _clock()) {
        _sessions.erase(it);
        return std::nullopt;
    }
    return it->second;
}

void SessionBook::close(std::string_view id) {
    std::lock_guard lock(_mutex);
    if (const auto it = _sessions.find(id); it != _sessions.end()) _sessions.erase(it);
}

}  // namespace tracker::dashboard
