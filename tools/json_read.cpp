// json-read FILE: reads FILE ("-" for standard input) with the client's JSON
// reader and prints the value on one line as compact JSON.
// Exit codes: 0 read (none prints as null), 1 parse error (the reader's
// message on standard error), 2 unreadable file or wrong command line.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/utils/json.hpp"
#include "runtime/utils/json_text.hpp"

namespace {

constexpr int kRead = 0;
constexpr int kParseError = 1;
constexpr int kCannotRun = 2;

constexpr const char* kUsage =
    "usage: json-read FILE\n"
    "Reads FILE (- for standard input) as JSON and prints the value on one line.\n";

// The whole stream, or nothing when reading fails (errno tells why).
std::optional<std::string> readAll(std::FILE* file) {
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
        text.append(buffer, got);
        if (got < sizeof buffer) break;
    }
    if (std::ferror(file)) return std::nullopt;
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::cout << kUsage;
        return kRead;
    }
    if (argc != 2 || (argv[1][0] == '-' && argv[1][1] != '\0') || argv[1][0] == '\0') {
        std::cerr << kUsage;
        return kCannotRun;
    }
    const std::string_view path = argv[1];

    std::optional<std::string> text;
    if (path == "-") {
        text = readAll(stdin);
    } else if (std::FILE* file = std::fopen(argv[1], "rb")) {
        text = readAll(file);
        const int readError = errno;
        std::fclose(file);
        errno = readError;
    }
    if (!text) {
        std::cerr << "json-read: cannot read " << path << ": " << std::strerror(errno) << '\n';
        return kCannotRun;
    }

    try {
        const NuvixUtils::JsonValue value = NuvixUtils::Json::Deserialize(*text);
        std::cout << NuvixUtils::ToCompactJson(value) << '\n';
    } catch (const NuvixUtils::JsonParseError& error) {
        std::cerr << "json-read: " << path << ": " << error.what() << '\n';
        return kParseError;
    }
    std::cout.flush();
    return std::cout ? kRead : kCannotRun;
}
