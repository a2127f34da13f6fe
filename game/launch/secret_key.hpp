#pragma once
// The game's secret for the tracker service. It comes from a file or the
// environment at launch, is never compiled in, and must never reach a log,
// an error message or the console: streaming it prints "<redacted>", and the
// one caller that sends it asks for the text with reveal().

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace skydive {

class SecretKey {
public:
    static constexpr std::string_view kRedacted = "<redacted>";

    SecretKey() = default;
    // Keeps text as it is; fromLine() is the trimming form the launcher uses.
    explicit SecretKey(std::string text) : _text(std::move(text)) {}

    bool empty() const { return _text.empty(); }
    const std::string& reveal() const { return _text; }

    friend std::ostream& operator<<(std::ostream& out, const SecretKey& key);

private:
    std::string _text;
};

std::string toString(const SecretKey& key);  // always kRedacted, for string building

struct SecretKeyError {
    std::string message;  // names the path and the reason, never the content
};

// Longest first line read from a key file; guards against pointing the game at
// something endless such as a device file.
inline constexpr std::size_t kMaxSecretKeyBytes = 4096;

// The first line of the file with trailing white space (and CR) removed.
std::variant<SecretKey, SecretKeyError> readSecretKeyFile(const std::filesystem::path& path);

// The value of SKYDIVE_SECRET_KEY, trimmed the same way; nothing when unset or blank.
std::optional<SecretKey> secretKeyFromEnvironmentValue(const char* value);

inline constexpr const char* kSecretKeyVariable = "SKYDIVE_SECRET_KEY";

// Keeps the process out of core dumps (RLIMIT_CORE 0, not dumpable) once it holds a key;
// false when the system refused either.
bool keepOutOfCoreDumps();

}  // namespace skydive
