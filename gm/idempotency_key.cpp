/*
 * Builds the random keys that mark a request and its resends as one, checks their form, puts them
 * on a request and remembers them in the preferences. New() is the one source of keys; KeepOrNew()
 * and Remembered() turn to it when the stored text does not pass their checks. Remembered() and
 * Forget() work on the same preference entry, so both must be given the same preference key.
 */
#include "gm/idempotency_key.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <random>

#include "platform/app/device.hpp"
#include "platform/net/http_request.hpp"
#include "platform/prefs/prefs.hpp"

namespace NuvixGM {
namespace {

// getentropy() (the kernel's getrandom, or the browser's crypto.getRandomValues)
// blocks only until the pool is first seeded; /dev/urandom and then the library's
// random device are the fallbacks where it fails.
void fillRandom(std::array<std::uint8_t, 16>& bytes) {
    std::size_t filled = 0;
    if (::getentropy(bytes.data(), bytes.size()) == 0) filled = bytes.size();
    if (filled == bytes.size()) return;
    std::ifstream urandom("/dev/urandom", std::ios::binary);
    if (urandom.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return;
    std::random_device device;
    for (auto& b : bytes) b = static_cast<std::uint8_t>(device());
}

}  // namespace

std::string IdempotencyKey::New() {
    std::array<std::uint8_t, 16> bytes{};
    fillRandom(bytes);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key;
    key.reserve(Length);
    // High nibble first, so the byte 0xA7 becomes "a7"; 16 bytes give exactly the 32 digits of
    // Length.
    for (const std::uint8_t b : bytes) {
        key.push_back(kHex[b >> 4]);
        key.push_back(kHex[b & 0x0F]);
    }
    return key;
}

bool IdempotencyKey::IsValid(std::string_view text) {
    if (text.size() != Length) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string IdempotencyKey::KeepOrNew(std::string_view stored) {
    return IsValid(stored) ? std::string(stored) : New();
}

void IdempotencyKey::Apply(platform::HttpRequest& request, const std::string& key) {
    request.setRequestHeader(HeaderName, key);
}

std::string IdempotencyKey::Remembered(const char* preferenceKey, std::string_view value) {
    // A digest, not the value: the store keeps no second copy of an identifier.
    const std::string digest = platform::Device::sha256Hex(value);
    const std::string stored = platform::Prefs::getString(preferenceKey);
    // The entry is key, space, digest: 32 + 1 + 64 = 97 characters. The size test comes first
    // because stored[Length] and substr() need a text that long; a shorter or empty entry just
    // leads to a new key.
    if (stored.size() == Length + 1 + digest.size() && stored[Length] == ' ' &&
        std::string_view(stored).substr(Length + 1) == digest &&
        IsValid(std::string_view(stored).substr(0, Length))) {
        return stored.substr(0, Length);
    }
    std::string key = New();
    platform::Prefs::setString(preferenceKey, key + " " + digest);
    return key;
}

void IdempotencyKey::Forget(const char* preferenceKey) {
    if (platform::Prefs::hasKey(preferenceKey)) platform::Prefs::deleteKey(preferenceKey);
}

}  // namespace NuvixGM
