/*
 * Turns outside text into checked values and into printable message text, handing failures back in
 * the return value. readTextFile gives the whole content or a reason. Both number parsers first
 * test every character, then convert with from_chars and accept the value only if the whole text
 * was used. The two message functions share one escaping helper, which they call with or without
 * quote escaping.
 */
#include "game/launch/text_input.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>

namespace skydive {

std::variant<std::string, TextFileError> readTextFile(const std::filesystem::path& path,
                                                      std::size_t maxBytes) {
    std::error_code ec;
    // Opening a directory can succeed on some platforms and fail only at the first read, so it is
    // ruled out first. If the test itself fails, ec takes the error and the open below reports it.
    if (std::filesystem::is_directory(path, ec)) return TextFileError{"is a directory"};
    std::ifstream in(path, std::ios::binary);
    if (!in) return TextFileError{std::strerror(errno)};
    std::string text;
    char chunk[64 * 1024];
    while (in) {
        in.read(chunk, sizeof chunk);
        const auto got = static_cast<std::size_t>(in.gcount());
        // Counts the bytes really read, so a device file without an end stops here too. A file of
        // exactly maxBytes still passes.
        if (text.size() + got > maxBytes) {
            return TextFileError{"larger than " + std::to_string(maxBytes) + " bytes"};
        }
        text.append(chunk, got);
    }
    // The last, short read sets eofbit and failbit as well; only badbit means that the content is
    // incomplete.
    if (in.bad()) return TextFileError{"read error"};
    return text;
}

std::optional<double> parseDecimal(std::string_view text) {
    std::string_view body = text;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
    std::size_t digits = 0;
    std::size_t dots = 0;
    for (const char c : body) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.') {
            ++dots;
        } else {
            return std::nullopt;
        }
    }
    // Refuses "", "-", "." and "1.2.3".
    if (digits == 0 || dots > 1) return std::nullopt;

    // from_chars takes no leading '+'; a '-' it reads itself.
    const std::string_view number = !text.empty() && text.front() == '+' ? body : text;
    double value = 0.0;
    const auto [end, ec] =
        std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::fixed);
    if (ec != std::errc{} || end != number.data() + number.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int32_t> parseInt32(std::string_view text) {
    if (text.empty()) return std::nullopt;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::int32_t value = 0;
    // "2147483648" is all digits but one too large, so from_chars reports an error; "007" gives 7.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

namespace {

std::string escape(std::string_view text, std::size_t maxChars, bool escapeQuote) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    std::size_t shown = 0;
    for (const char c : text) {
        // The limit counts characters of the input: a newline is written as the four characters
        // \x0a but counts once.
        if (shown == maxChars) {
            out += "...";
            break;
        }
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f || c == '\\' || (escapeQuote && c == '\'')) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        } else {
            out += c;
        }
        ++shown;
    }
    return out;
}

}  // namespace

std::string escapeForMessage(std::string_view text, std::size_t maxChars) {
    return escape(text, maxChars, false);
}

std::string quoteForMessage(std::string_view text, std::size_t maxChars) {
    return "'" + escape(text, maxChars, true) + "'";
}

}  // namespace skydive
