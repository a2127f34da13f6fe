#include <limits>

#include "toolkit/misc/misc.hpp"

namespace toolkit {

namespace {

constexpr std::int64_t kBase = 25;

// The value of a numeral of letters A to Y only, or nullopt for any other character or a
// value beyond 64 bits. Stored texts come from outside the process.
std::optional<std::int64_t> parseNumeral(std::string_view text) {
    std::int64_t value = 0;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        const char c = *it;
        if (c < 'A' || c > 'Y') {
            return std::nullopt;
        }
        const std::int64_t digit = c - 'A';
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / kBase) {
            return std::nullopt;
        }
        value = value * kBase + digit;
    }
    return value;
}

}  // namespace

std::string Misc::Int64ToString(std::int64_t value) {
    std::string text;
    while (value > 0) {
        text.push_back(static_cast<char>('A' + value % kBase));
        value /= kBase;
    }
    return text;
}

std::int64_t Misc::StringToInt64(std::string_view text) {
    // Unchecked by design; unsigned arithmetic keeps any text well defined (it wraps).
    std::uint64_t value = 0;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        value = value * kBase + static_cast<std::uint64_t>(static_cast<std::int64_t>(*it - 'A'));
    }
    return static_cast<std::int64_t>(value);
}

std::string Misc::EncodeID(std::int32_t id) {
    const std::int64_t m = getRandomBetween(kEncodeIdMultiplierMin, kEncodeIdMultiplierMax);
    return Int64ToString(m) + Int64ToString(m * (static_cast<std::int64_t>(id) + kEncodeIdOffset));
}

std::int32_t Misc::DecodeID(std::string_view text) {
    constexpr std::int32_t kInvalid = -1;
    if (text.size() < 2) {
        return kInvalid;
    }
    const std::optional<std::int64_t> m = parseNumeral(text.substr(0, 2));
    const std::optional<std::int64_t> v = parseNumeral(text.substr(2));
    if (!m || !v || *m == 0 || *v % *m != 0) {
        return kInvalid;
    }
    // EncodeID never writes a quotient beyond 32 bits: such a text was altered.
    const std::int64_t quotient = *v / *m;
    if (quotient > std::numeric_limits<std::uint32_t>::max()) {
        return kInvalid;
    }
    return static_cast<std::int32_t>(quotient - kEncodeIdOffset);
}

}  // namespace toolkit
