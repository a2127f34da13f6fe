/*
 * Converts text to standard base64, to a reversible shifted form of it, and to seed-dependent
 * letters that PrefManager uses as key names. encodeStr passes its input through ToBase64 and
 * shifts each symbol by a table entry; decodeStr reverses the shift and leaves the checking of
 * symbols and length to FromBase64. encodeString shares none of that path and its result is not
 * meant to be decoded.
 */
#include "toolkit/misc/misc.hpp"

namespace toolkit {

namespace {

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The ASCII bytes of a UTF-8 text: every other character becomes one '?'.
std::string asciiBytes(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // "é" is the bytes C3 A9: C3 yields the '?' and A9 is dropped, so one character gives one
        // byte.
        if (byte < 0x80) {
            bytes.push_back(c);
        } else if (byte >= 0xC0) {  // a lead byte; continuation bytes fold into it
            bytes.push_back('?');
        }
    }
    return bytes;
}

// Going through unsigned char stops bytes from 0x80 up from sign-extending where char is signed;
// the extra high bits would spoil the groups ToBase64 assembles.
std::uint32_t byteAt(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

int base64Value(char c) {
    const std::size_t at = kBase64Alphabet.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

// The result must stay the same for a given text and seed: PrefManager looks values up under it,
// so any change to the arithmetic makes stored values unreachable.
std::string Misc::encodeString(std::string_view str, std::int32_t startValue) {
    const std::string bytes = asciiBytes(str);
    std::uint32_t sum = 0;
    for (char c : bytes) {
        sum += static_cast<unsigned char>(c);
    }
    // Unsigned 32-bit arithmetic: the low byte is what counts, and any seed is safe.
    const std::uint32_t start = static_cast<std::uint32_t>(startValue);
    // The seed and the sum of all bytes reduce to one value s, and the byte at index i is masked
    // with the low byte of s * (i + 1). With s = 200 the masks run 200, 144, 88.
    const std::uint32_t s = (start + kEncodeStringMultiplier * sum) & 0xFF;
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint32_t mask = (s * static_cast<std::uint32_t>(i + 1)) & 0xFF;
        const std::uint32_t x = (byteAt(bytes, i) ^ mask) & 0xFF;
        // Int64ToString writes base 25 with the lowest digit first and nothing for 0, so each byte
        // adds zero to two letters: 30 becomes "FB". No separator marks where one byte's letters
        // end.
        text += Int64ToString(x);
    }
    return text;
}

// The random digit goes first because decodeStr needs it to find the starting slot. With a = 3 the
// first symbol uses slot 3 and the second slot 4, modulo the table size.
std::string Misc::encodeStr(std::string_view str) {
    const std::string base64 = ToBase64(str);
    const int a = getRandomBetween(0, 9);
    std::string text;
    text.reserve(base64.size() + 1);
    text.push_back(static_cast<char>('0' + a));
    for (std::size_t i = 0; i < base64.size(); ++i) {
        const std::size_t slot = (i + static_cast<std::size_t>(a)) % encodeOffsets.size();
        text.push_back(static_cast<char>(byteAt(base64, i) - encodeOffsets[slot]));
    }
    return text;
}

// A lone digit decodes to an empty string, not nullopt. An altered symbol is noticed only if it
// shifts back to something FromBase64 refuses.
std::optional<std::string> Misc::decodeStr(std::string_view str) {
    if (str.empty() || str[0] < '0' || str[0] > '9') {
        return std::nullopt;
    }
    const auto a = static_cast<std::size_t>(str[0] - '0');
    std::string base64;
    base64.reserve(str.size() - 1);
    for (std::size_t j = 1; j < str.size(); ++j) {
        // The leading digit puts j one ahead of the encoder's index, hence the - 1.
        const auto offset = encodeOffsets[(a + j - 1) % encodeOffsets.size()];
        base64.push_back(static_cast<char>(byteAt(str, j) + offset));
    }
    return FromBase64(base64);
}

std::string Misc::ToBase64(std::string_view input) {
    std::string text;
    // Rounds up to whole groups of three bytes: 4 bytes need 8 symbols.
    text.reserve((input.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= input.size(); i += 3) {
        const std::uint32_t group = byteAt(input, i) << 16 | byteAt(input, i + 1) << 8 | byteAt(input, i + 2);
        text += kBase64Alphabet[(group >> 18) & 63];
        text += kBase64Alphabet[(group >> 12) & 63];
        text += kBase64Alphabet[(group >> 6) & 63];
        text += kBase64Alphabet[group & 63];
    }
    const std::size_t rest = input.size() - i;
    if (rest > 0) {
        // The missing bytes count as zero bits. "M" (0x4D) gives the values 19 and 16, then two
        // pads: "TQ==".
        std::uint32_t group = byteAt(input, i) << 16;
        if (rest == 2) {
            group |= byteAt(input, i + 1) << 8;
        }
        text += kBase64Alphabet[(group >> 18) & 63];
        text += kBase64Alphabet[(group >> 12) & 63];
        text += rest == 2 ? kBase64Alphabet[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

std::optional<std::string> Misc::FromBase64(std::string_view input) {
    std::string symbols;
    symbols.reserve(input.size());
    for (char c : input) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            symbols.push_back(c);
        }
    }
    // Whitespace is already gone, so wrapped text passes this check; empty input passes too and
    // gives an empty string.
    if (symbols.size() % 4 != 0) {
        return std::nullopt;
    }
    std::size_t padding = 0;
    // At most two pads are counted. A third stays among the symbols to decode and is refused
    // there, as in "A===".
    while (padding < 2 && padding < symbols.size() && symbols[symbols.size() - 1 - padding] == '=') {
        ++padding;
    }
    std::string bytes;
    bytes.reserve(symbols.size() / 4 * 3);
    for (std::size_t i = 0; i < symbols.size(); i += 4) {
        const bool last = i + 4 == symbols.size();
        const std::size_t padded = last ? padding : 0;
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            int value = 0;
            if (k < 4 - padded) {
                value = base64Value(symbols[i + k]);
                if (value < 0) {
                    return std::nullopt;  // a foreign character, or '=' before the end
                }
            }
            group = group << 6 | static_cast<std::uint32_t>(value);
        }
        bytes.push_back(static_cast<char>(group >> 16 & 0xFF));
        // Each pad removes one output byte: "TQ==" gives only 0x4D. The unused low bits are not
        // checked, so "TR==" decodes to the same byte.
        if (padded < 2) {
            bytes.push_back(static_cast<char>(group >> 8 & 0xFF));
        }
        if (padded < 1) {
            bytes.push_back(static_cast<char>(group & 0xFF));
        }
    }
    return bytes;
}

}  // namespace toolkit
