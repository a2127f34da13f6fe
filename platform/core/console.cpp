/*
 * Sends each log line to the one installed sink, or to stderr with a channel prefix when there is
 * none. A capture object swaps in a sink that stores the lines and puts the earlier one back when
 * it dies.
 */
#include "platform/core/console.hpp"

#include <cstdio>
#include <utility>

namespace platform {
namespace {

Console::Sink& sink() {
    // Built on the first call, so logging also works from static initialisers in other files.
    static Console::Sink current;
    return current;
}

const char* channelTag(LogChannel channel) {
    switch (channel) {
    case LogChannel::Info:
        return "";
    case LogChannel::Warning:
        return "warning: ";
    case LogChannel::Error:
        return "error: ";
    }
    return "";
}

}  // namespace

void Console::write(LogChannel channel, std::string_view text) {
    if (auto& s = sink()) {
        s(channel, text);
        return;
    }
    // A string_view need not end in a null character, so the length is passed explicitly.
    std::fprintf(stderr, "%s%.*s\n", channelTag(channel), static_cast<int>(text.size()), text.data());
}

Console::Sink Console::setSink(Sink next) { return std::exchange(sink(), std::move(next)); }

ConsoleCapture::ConsoleCapture() {
    _previous = Console::setSink([this](LogChannel channel, std::string_view text) {
        _lines.push_back({channel, std::string(text)});
    });
}

// Captures can nest, provided they are destroyed in reverse order of creation, because each puts
// back the sink it found.
ConsoleCapture::~ConsoleCapture() { Console::setSink(std::move(_previous)); }

bool ConsoleCapture::contains(std::string_view text) const { return count(text) > 0; }

bool ConsoleCapture::contains(LogChannel channel, std::string_view text) const {
    for (const auto& line : _lines) {
        if (line.channel == channel && line.text.find(text) != std::string::npos) return true;
    }
    return false;
}

// Counts lines, not occurrences: a line holding the text twice adds one.
std::size_t ConsoleCapture::count(std::string_view text) const {
    std::size_t n = 0;
    for (const auto& line : _lines) {
        if (line.text.find(text) != std::string::npos) ++n;
    }
    return n;
}

std::string ConsoleCapture::joined() const {
    std::string all;
    for (const auto& line : _lines) {
        all += line.text;
        all += '\n';
    }
    return all;
}

}  // namespace platform
