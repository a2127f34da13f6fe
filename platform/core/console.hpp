#pragma once
// The engine's log console: three channels, written to stderr unless a test
// or tool captures them.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class LogChannel { Info, Warning, Error };

struct ConsoleLine {
    LogChannel channel;
    std::string text;
};

class Console {
public:
    using Sink = std::function<void(LogChannel, std::string_view)>;

    static void info(std::string_view text) { write(LogChannel::Info, text); }
    static void warning(std::string_view text) { write(LogChannel::Warning, text); }
    static void error(std::string_view text) { write(LogChannel::Error, text); }
    static void write(LogChannel channel, std::string_view text);

    // Replaces the sink and returns the previous one; an empty sink restores stderr.
    static Sink setSink(Sink sink);
};

// Collects every console line written while it lives (and still forwards
// nothing to stderr), so tests can assert on exact messages.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    const std::vector<ConsoleLine>& lines() const { return _lines; }
    bool contains(std::string_view text) const;  // any line containing text
    bool contains(LogChannel channel, std::string_view text) const;
    std::size_t count(std::string_view text) const;
    std::string joined() const;  // every line, one per row
    void clear() { _lines.clear(); }

private:
    std::vector<ConsoleLine> _lines;
    Console::Sink _previous;
};

}  // namespace platform
