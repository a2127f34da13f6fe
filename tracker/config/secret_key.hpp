#pragma once

#include <array>
#include <string_view>

namespace tracker {

// Compares two secrets without leaking where they differ: both are hashed with SHA-256 and
// the equal-length digests are compared with CRYPTO_memcmp, so time depends on neither
// content nor length of the candidate.
bool constantTimeEquals(std::string_view a, std::string_view b);

// A game's secret key, kept only as its digest so the key itself cannot end up in a log or
// a dump of the configuration.
class SecretKey {
public:
    SecretKey() = default;
    explicit SecretKey(std::string_view key);

    bool isSet() const { return _set; }
    bool matches(std::string_view candidate) const;

private:
    std::array<unsigned char, 32> _digest{};
    bool _set = false;
};

// Keeps the process out of core dumps (RLIMIT_CORE 0, not dumpable), so the secret keys it
// reads never land in a core file. False when the system refused either.
bool disableCoreDumps();

}  // namespace tracker
