#pragma once
// Strict reading of text that comes from outside the game (command line,
// settings and events files): bounded file reads, numbers without locale or
// exponent surprises, and a safe way to echo a bad token back in a message.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace skydive {

// Launch files are small; anything larger is a mistake (or a device file).
inline constexpr std::size_t kMaxLaunchFileBytes = 64 * 1024 * 1024;

struct TextFileError {
    std::string reason;  // without the path: callers know how to name the file
};

std::variant<std::string, TextFileError> readTextFile(const std::filesystem::path& path,
                                                      std::size_t maxBytes = kMaxLaunchFileBytes);

// A plain decimal: optional sign, digits with an optional fraction ("2", "0.5",
// ".5", "-3"). No exponent, no inf or nan, no spaces; nothing when the text is
// not one or does not fit a double.
std::optional<double> parseDecimal(std::string_view text);

// Digits only, no sign; nothing when out of the int32 range.
std::optional<std::int32_t> parseInt32(std::string_view text);

// For echoing outside text in a message: control and non-ASCII bytes and the
// backslash as \xNN, cut after maxChars with "...".
std::string escapeForMessage(std::string_view text, std::size_t maxChars);
// The same in single quotes (a quote inside is escaped too).
std::string quoteForMessage(std::string_view text, std::size_t maxChars = 40);

}  // namespace skydive
