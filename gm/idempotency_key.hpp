#pragma once
// The id a report carries in its "Idempotency-Key" header, so that the tracker
// stores a request that arrives twice (its answer was lost, the process was
// killed before it heard it) only once. It is made when a request is first
// built and goes with every resend of that request, unchanged.

#include <string>
#include <string_view>

namespace platform {
class HttpRequest;
}

namespace NuvixGM {

class IdempotencyKey {
public:
    static constexpr const char* HeaderName = "Idempotency-Key";
    static constexpr std::size_t Length = 32;

    // 128 bits from the system's cryptographic random source, as 32 lower-case hex digits.
    static std::string New();
    // Whether a text (a stored one, say) has the form New() makes.
    static bool IsValid(std::string_view text);
    // A valid stored key as it is, otherwise a new one (older stored data has none).
    static std::string KeepOrNew(std::string_view stored);
    // Adds the header; the key is expected to be valid.
    static void Apply(platform::HttpRequest& request, const std::string& key);

    // The key of a report that has no stored copy of its own (the push token, the
    // advertising id), kept under a preference key with a digest of what it reports,
    // so that the same report sent again after a restart carries the same key. A
    // different value, or nothing stored, makes and stores a new key.
    static std::string Remembered(const char* preferenceKey, std::string_view value);
    // The report was answered for good: its next sending is a new request.
    static void Forget(const char* preferenceKey);
};

}  // namespace NuvixGM
