/*
 * Turns a key file or an environment value into a one-line key, and keeps that key out of printed
 * text and core dumps. Both sources go through the same trimming helper, so the same first line
 * gives the same key from either. File problems come back as an error built from the path and a
 * reason, while an unset or blank environment value simply gives no key.
 */
#include "game/launch/secret_key.hpp"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>

namespace skydive {
namespace {

// Only the end is trimmed: "abc \r\nxyz" gives "abc", but leading spaces stay part of the key. The
// result is a view into the caller's text, so it has to be copied before that text goes away.
std::string_view firstLineTrimmed(std::string_view text) {
    const std::size_t end = text.find('\n');
    if (end != std::string_view::npos) text = text.substr(0, end);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\v' || text.back() == '\f')) {
        text.remove_suffix(1);
    }
    return text;
}

SecretKeyError readError(const std::filesystem::path& path, std::string_view reason) {
    return {"the secret key file could not be read: " + path.string() + ": " + std::string(reason)};
}

}  // namespace

bool keepOutOfCoreDumps() {
    const rlimit none{0, 0};
    // Soft and hard limit are both 0, so an unprivileged process cannot raise it again. The second
    // call below is made even when this one fails.
    const bool noCore = ::setrlimit(RLIMIT_CORE, &none) == 0;
#if defined(__EMSCRIPTEN__)
    return noCore;  // a page is no process: nothing dumps its memory
#else
    const bool notDumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    return noCore && notDumpable;
#endif
}

std::ostream& operator<<(std::ostream& out, const SecretKey&) { return out << SecretKey::kRedacted; }

std::string toString(const SecretKey&) { return std::string(SecretKey::kRedacted); }

std::variant<SecretKey, SecretKeyError> readSecretKeyFile(const std::filesystem::path& path) {
    std::error_code ec;
    // Checked before opening, because on Linux a directory can open as a stream and fail only on
    // reading. With `ec` a failed check does not throw; the open below then reports the problem.
    if (std::filesystem::is_directory(path, ec)) return readError(path, "is a directory");
    std::ifstream in(path, std::ios::binary);
    if (!in) return readError(path, std::strerror(errno));

    // Read one byte past the limit so an over-long first line is told apart
    // from one that is exactly at it.
    std::string buffer(kMaxSecretKeyBytes + 1, '\0');
    // A file shorter than the buffer sets the fail and eof bits, which is the normal case here.
    // Only bad() counts as an error, and gcount() tells how much arrived.
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.bad()) return readError(path, "read error");
    buffer.resize(static_cast<std::size_t>(in.gcount()));

    if (buffer.empty()) return readError(path, "the file is empty");
    const std::size_t newline = buffer.find('\n');
    const std::size_t lineLength = newline == std::string::npos ? buffer.size() : newline;
    // The limit applies before trimming: 4096 bytes and a newline pass, but 4096 bytes followed by
    // CR and a newline are refused.
    if (lineLength > kMaxSecretKeyBytes) {
        return readError(path,
                         "the first line is longer than " + std::to_string(kMaxSecretKeyBytes) + " bytes");
    }
    const std::string_view line = firstLineTrimmed(buffer);
    if (line.empty()) return readError(path, "the first line is empty");
    return SecretKey(std::string(line));
}

std::optional<SecretKey> secretKeyFromEnvironmentValue(const char* value) {
    // A string_view must not be built from a null pointer, so unset is handled first.
    if (value == nullptr) return std::nullopt;
    const std::string_view line = firstLineTrimmed(value);
    if (line.empty()) return std::nullopt;
    return SecretKey(std::string(line));
}

}  // namespace skydive
