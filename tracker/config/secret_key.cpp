/*
 * Hashes secret keys with SHA-256 and compares the digests in constant time, so a SecretKey holds
 * a digest and a flag for whether a key was given. A separate call turns core dumps off for the
 * process.
 */
#include "tracker/config/secret_key.hpp"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <sys/prctl.h>
#include <sys/resource.h>

namespace tracker {

namespace {

std::array<unsigned char, 32> sha256(std::string_view text) {
    std::array<unsigned char, 32> digest{};
    static_assert(SHA256_DIGEST_LENGTH == 32);
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
    return digest;
}

}  // namespace

bool constantTimeEquals(std::string_view a, std::string_view b) {
    const auto da = sha256(a);
    const auto db = sha256(b);
    return CRYPTO_memcmp(da.data(), db.data(), da.size()) == 0;
}

SecretKey::SecretKey(std::string_view key) : _digest(sha256(key)), _set(!key.empty()) {}

bool disableCoreDumps() {
    const rlimit none{0, 0};
    // Both calls run before their results are joined, so a refused limit does not stop the
    // dumpable flag from being cleared.
    const bool noCore = ::setrlimit(RLIMIT_CORE, &none) == 0;
    const bool notDumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    return noCore && notDumpable;
}

bool SecretKey::matches(std::string_view candidate) const {
    const auto digest = sha256(candidate);
    const bool same = CRYPTO_memcmp(digest.data(), _digest.data(), digest.size()) == 0;
    // An unset key matches nothing, not even an empty candidate.
    return same && _set;
}

}  // namespace tracker
