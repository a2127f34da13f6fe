/*
 * Describes the machine through cached strings, read from small text files and the back end. The
 * three getters fill an optional in DeviceState on first use and return that copy afterwards, so a
 * later change to the files goes unseen until setSources clears the cache. The setters write the
 * same optionals and so take the place of a read. Where the machine id file holds no usable id,
 * uniqueId hashes a random one kept in the preference store.
 */
#include "platform/app/device.hpp"

#include <cctype>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <utility>

#include "platform/backend/backend.hpp"
#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"

namespace platform {
namespace {

// Mixed into the hash so our id cannot be matched with another program's
// view of the same machine id.
constexpr std::string_view kDeviceIdSalt = "skydive.device-id.v1";

struct DeviceState {
    Device::Sources sources;
    std::optional<std::string> model;
    std::optional<std::string> operatingSystem;
    std::optional<std::string> uniqueId;
};

DeviceState& state() { return Engine::current().service<DeviceState>(); }

// A file that cannot be opened and an empty one both give an empty string, so callers have one
// case to test. The stream is read to its end, not by file size, because files under /sys report a
// size that is not the length of their text.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The result is a view into the caller's text and must not outlive it. The casts to unsigned char
// matter because isspace is undefined for negative values.
std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

std::string toHex(const unsigned char* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 0x0f];
    }
    return hex;
}

// Length of the well-formed UTF-8 sequence at text[i] (shortest form, no
// surrogates, nothing past U+10FFFF), or 0.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
    // Past the end this reads 0, which is no continuation byte, so a sequence cut off by the end
    // of the text fails the tail tests without further bounds checks.
    const auto byte = [&](std::size_t k) -> unsigned {
        return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
    };
    const auto tail = [&](std::size_t k) { return (byte(k) & 0xC0u) == 0x80u; };
    const unsigned lead = byte(0);
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return tail(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // Some leads narrow the range of the second byte: E0 80 80 would be an overlong form, ED
        // A0 80 a surrogate.
        if (lead == 0xE0 && byte(1) < 0xA0) return 0;
        if (lead == 0xED && byte(1) > 0x9F) return 0;
        return tail(1) && tail(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (lead == 0xF0 && byte(1) < 0x90) return 0;
        if (lead == 0xF4 && byte(1) > 0x8F) return 0;
        return tail(1) && tail(2) && tail(3) ? 4 : 0;
    }
    return 0;
}

// The machine's files need not be UTF-8 (firmware writes Latin-1 as readily),
// but every text of the engine is: each byte that starts no valid sequence
// becomes U+FFFD, so the text can go into a UTF-8 form or file unrefused.
std::string asUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so a good character right after a bad byte survives: a
            // Latin-1 E9 followed by "a" becomes U+FFFD and "a".
            ++i;
            continue;
        }
        out.append(text, i, length);
        i += length;
    }
    return out;
}

// machine-id(5): 32 lowercase hex digits; anything else ("uninitialized",
// an empty file) counts as no id.
bool isMachineId(std::string_view id) {
    if (id.size() != 32) return false;
    for (char c : id) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Sixteen bytes give 32 hex digits, the form isMachineId accepts, so generatedId recognises the
// value when it reads it back.
std::string randomId() {
    unsigned char bytes[16];
    if (!backend::randomBytes(bytes, sizeof bytes)) {
        std::random_device device;
        for (auto& b : bytes) b = static_cast<unsigned char>(device());
    }
    return toHex(bytes, sizeof bytes);
}

// The generated id is kept in the preference store so it stays the same for
// the install.
std::string generatedId() {
    PreferenceStore& prefs = Engine::current().prefs();
    std::string id = prefs.getString(Device::kGeneratedIdKey);
    // A missing or damaged entry fails this test and is replaced, which also changes the hash
    // uniqueId makes from it.
    if (isMachineId(id)) return id;
    id = randomId();
    prefs.setString(Device::kGeneratedIdKey, id);
    return id;
}

// KEY=value lines; values may be quoted and use backslash escapes.
std::string osReleaseValue(std::string_view text, std::string_view key) {
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::string_view l = trim(line);
        // The length test comes first so that l[key.size()] exists. The '=' test keeps VERSION
        // from matching a VERSION_ID line, and comparing from the line's start keeps NAME from
        // matching PRETTY_NAME.
        if (l.size() <= key.size() || l.substr(0, key.size()) != key || l[key.size()] != '=') continue;
        std::string_view raw = l.substr(key.size() + 1);
        if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front()) {
            raw = raw.substr(1, raw.size() - 2);
        }
        std::string value;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
            value += raw[i];
        }
        return value;
    }
    return {};
}

}  // namespace

std::string Device::describeOperatingSystem(std::string_view sysname, std::string_view release,
                                            std::string_view osReleaseText) {
    // "6.1.0-18-amd64" -> "6.1.0": the build suffix says nothing to a reader.
    std::size_t digits = 0;
    while (digits < release.size() &&
           (std::isdigit(static_cast<unsigned char>(release[digits])) || release[digits] == '.')) {
        ++digits;
    }
    std::string_view version = trim(release.substr(0, digits));
    while (!version.empty() && version.back() == '.') version.remove_suffix(1);
    if (version.empty()) version = trim(release);

    std::string distribution;
    // NAME "Debian GNU/Linux" and VERSION_ID "12" make "Debian GNU/Linux 12". A system that sets
    // no VERSION_ID is described by PRETTY_NAME, or by NAME alone if that is absent too.
    const std::string name = osReleaseValue(osReleaseText, "NAME");
    const std::string versionId = osReleaseValue(osReleaseText, "VERSION_ID");
    if (!name.empty() && !versionId.empty())
        distribution = name + " " + versionId;
    else if (std::string pretty = osReleaseValue(osReleaseText, "PRETTY_NAME"); !pretty.empty())
        distribution = pretty;
    else
        distribution = name;

    std::string text;
    for (std::string_view part : {trim(sysname), version, std::string_view(distribution)}) {
        if (part.empty()) continue;
        if (!text.empty()) text += ' ';
        text += part;
    }
    return text;
}

std::string Device::sha256Hex(std::string_view data) { return backend::sha256Hex(data); }

std::string Device::model() {
    auto& s = state();
    if (!s.model) {
        // product must stay alive while name is in use, since name is a view into it.
        const std::string product = readFile(s.sources.productNamePath);
        const std::string_view name = trim(product);
        s.model = name.empty() ? std::string("Desktop") : asUtf8(name);
    }
    return *s.model;
}

std::string Device::operatingSystem() {
    auto& s = state();
    if (!s.operatingSystem) {
        backend::KernelName kernel = backend::kernelName();
        if (kernel.name.empty()) kernel.name = "Linux";
        std::string osRelease = readFile(s.sources.osReleasePath);
        if (osRelease.empty()) osRelease = readFile(s.sources.fallbackOsReleasePath);
        s.operatingSystem = asUtf8(describeOperatingSystem(kernel.name, kernel.release, osRelease));
    }
    return *s.operatingSystem;
}

std::string Device::uniqueId() {
    auto& s = state();
    if (!s.uniqueId) {
        const std::string file = readFile(s.sources.machineIdPath);
        // Trimming drops the newline that ends the file, which would otherwise fail the length
        // test.
        std::string id(trim(file));
        if (!isMachineId(id)) id = generatedId();
        // Changing the salt or the order of the two parts would give every install a new id.
        s.uniqueId = sha256Hex(id + std::string(kDeviceIdSalt));
    }
    return *s.uniqueId;
}

// Values given through the setters are dropped too, so call this before them.
void Device::setSources(Sources sources) {
    auto& s = state();
    s.sources = std::move(sources);
    s.model.reset();
    s.operatingSystem.reset();
    s.uniqueId.reset();
}

void Device::setModel(std::string model) { state().model = std::move(model); }
void Device::setOperatingSystem(std::string operatingSystem) {
    state().operatingSystem = std::move(operatingSystem);
}
void Device::setUniqueId(std::string uniqueId) { state().uniqueId = std::move(uniqueId); }

}  // namespace platform
