#pragma once
// Timed application events for scripted runs: one "SECONDS EVENT" per line,
// SECONDS of simulated time since start, in non-decreasing order. Pointer
// events carry pixel positions on the 1080 x 1920 portrait screen.
//
//   # comment, on a line of its own or after an event
//   1.5 press 540 1600   # thumb down
//   1.6 move 600.5 1500
//   1.7 release
//   10 quit

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace skydive {

enum class EventKind { Pause, Resume, FocusLost, Focus, Offline, Online, Quit, Press, Move, Release };

inline constexpr double kEventScreenWidth = 1080.0;   // pixels
inline constexpr double kEventScreenHeight = 1920.0;  // pixels

struct TimedEvent {
    double seconds = 0.0;  // simulated seconds since start
    EventKind kind = EventKind::Quit;
    double x = 0.0;  // pixels from the left edge; Press and Move only
    double y = 0.0;  // pixels from the top edge; Press and Move only

    bool operator==(const TimedEvent&) const = default;
};

// The word used in an events file ("focus-lost", "press", ...).
std::string_view eventName(EventKind kind);

struct EventsError {
    std::string message;  // "<source>:<line>: <what is wrong>"
};

using EventsResult = std::variant<std::vector<TimedEvent>, EventsError>;

// Never throws and never crashes, whatever the bytes; the first bad line is the error.
EventsResult parseEvents(std::string_view text, std::string_view sourceName);

// Reads the file and parses it; errors are named after the path as given.
EventsResult loadEventsFile(const std::filesystem::path& path);

// Hands out events as simulated time passes them, in file order.
class EventQueue {
public:
    EventQueue() = default;
    explicit EventQueue(std::vector<TimedEvent> events);

    // Every event not yet taken whose time is <= now. The span stays valid
    // until the queue is changed or destroyed; no allocation.
    std::span<const TimedEvent> takeDue(double now);

    std::size_t remaining() const { return _events.size() - _next; }
    bool empty() const { return remaining() == 0; }
    std::optional<double> nextTime() const;

private:
    std::vector<TimedEvent> _events;
    std::size_t _next = 0;
};

}  // namespace skydive
