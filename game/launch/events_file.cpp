/*
 * Turns a text of timed events into a checked list and hands it out as time passes. parseEvents
 * cuts the text into lines, a LineParser with the line's number turns each non-blank one into an
 * event or an error, and the first error ends the parse. EventQueue then owns the events and gives
 * each one out once, in time order.
 */
#include "game/launch/events_file.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "game/launch/text_input.hpp"

namespace skydive {
namespace {

struct NamedKind {
    std::string_view name;
    EventKind kind;
};

// Read in both directions: the parser looks up a kind by its name, eventName a name by its kind.
// Names are compared whole, so "focus" and "focus-lost" cannot be confused in either order.
constexpr std::array<NamedKind, 10> kKinds{{
    {"pause", EventKind::Pause},
    {"resume", EventKind::Resume},
    {"focus-lost", EventKind::FocusLost},
    {"focus", EventKind::Focus},
    {"offline", EventKind::Offline},
    {"online", EventKind::Online},
    {"quit", EventKind::Quit},
    {"press", EventKind::Press},
    {"move", EventKind::Move},
    {"release", EventKind::Release},
}};

// Has to agree with the blank-line test in parseEvents, or a line could reach the parser without a
// word in it.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Splits one line into blank-separated words without allocating.
class Words {
public:
    // The words are views into the line, so the text behind it must outlive them.
    explicit Words(std::string_view line) : _rest(line) {}
    std::optional<std::string_view> next() {
        while (!_rest.empty() && isBlank(_rest.front())) _rest.remove_prefix(1);
        if (_rest.empty()) return std::nullopt;
        std::size_t n = 0;
        while (n < _rest.size() && !isBlank(_rest[n])) ++n;
        const std::string_view word = _rest.substr(0, n);
        _rest.remove_prefix(n);
        return word;
    }

private:
    std::string_view _rest;
};

// Shortest text that reads back as the same double, for messages.
std::string formatNumber(double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the string is built from the end it returns.
    return ec == std::errc{} ? std::string(buffer, end) : std::string("?");
}

class LineParser {
public:
    // Messages start with the source and line, such as "events.txt:12: ".
    LineParser(std::string_view source, std::size_t lineNumber)
        : _prefix(std::string(source) + ":" + std::to_string(lineNumber) + ": ") {}

    std::variant<TimedEvent, EventsError> parse(std::string_view line) const {
        Words words(line);
        const std::string_view timeWord = *words.next();  // the caller skips blank lines
        const std::optional<double> seconds = parseDecimal(timeWord);
        if (!seconds) {
            return fail("bad time " + quoteForMessage(timeWord) +
                        ": expected a decimal number of seconds, such as 2.5");
        }
        if (*seconds < 0.0) return fail("time " + quoteForMessage(timeWord) + " is negative");

        const std::optional<std::string_view> name = words.next();
        if (!name) return fail("missing event after the time");
        const auto known =
            std::find_if(kKinds.begin(), kKinds.end(), [&](const NamedKind& k) { return k.name == *name; });
        if (known == kKinds.end()) return fail("unknown event " + quoteForMessage(*name));

        TimedEvent event;
        event.seconds = *seconds;
        event.kind = known->kind;
        // Only a press and a move take a position. "3 release 10 20" therefore fails below with 10
        // as the unexpected word.
        if (event.kind == EventKind::Press || event.kind == EventKind::Move) {
            const auto x = coordinate(words.next(), "X", kEventScreenWidth, *name);
            if (auto* error = std::get_if<EventsError>(&x)) return *error;
            const auto y = coordinate(words.next(), "Y", kEventScreenHeight, *name);
            if (auto* error = std::get_if<EventsError>(&y)) return *error;
            event.x = std::get<double>(x);
            event.y = std::get<double>(y);
        }
        if (const auto extra = words.next()) {
            return fail("unexpected " + quoteForMessage(*extra) + " after " + quoteForMessage(*name));
        }
        return event;
    }

    // Public because parseEvents uses it too, for the time order that a single line cannot show.
    EventsError fail(const std::string& what) const { return {_prefix + what}; }

private:
    std::variant<double, EventsError> coordinate(std::optional<std::string_view> word, std::string_view axis,
                                                 double limit, std::string_view name) const {
        const std::string range = "0 <= " + std::string(axis) + " < " + formatNumber(limit);
        if (!word) {
            // The size is spelled out in this message and in the one for off-screen values, so
            // both have to change along with kEventScreenWidth and kEventScreenHeight.
            return fail(quoteForMessage(name) + " needs X and Y in pixels on the 1080 x 1920 screen");
        }
        const std::optional<double> value = parseDecimal(*word);
        if (!value) {
            return fail("bad " + std::string(axis) + " " + quoteForMessage(*word) +
                        ": expected a decimal number of pixels");
        }
        // The upper limit is outside the range: with a limit of 1080, 1079.5 passes and 1080
        // fails.
        if (*value < 0.0 || *value >= limit) {
            return fail(std::string(axis) + " " + quoteForMessage(*word) +
                        " is off the 1080 x 1920 screen (" + range + ")");
        }
        return *value;
    }

    std::string _prefix;
};

}  // namespace

std::string_view eventName(EventKind kind) {
    for (const NamedKind& k : kKinds) {
        if (k.kind == kind) return k.name;
    }
    return "?";
}

EventsResult parseEvents(std::string_view text, std::string_view sourceName) {
    std::vector<TimedEvent> events;
    std::size_t lineNumber = 0;
    std::size_t previousLine = 0;
    while (!text.empty()) {
        // Counts blank and comment lines as well, so the number in a message matches the one in an
        // editor.
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline gives npos, and npos + 1 would wrap to 0, remove nothing
        // and loop for good.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Accepts Windows line ends; a '\r' left in place would become part of the last word.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        // A '#' starts a comment, on a line of its own or after an event; no word holds one.
        line = line.substr(0, line.find('#'));
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;

        const LineParser parser(sourceName, lineNumber);
        auto parsed = parser.parse(line);
        if (auto* error = std::get_if<EventsError>(&parsed)) return std::move(*error);
        const TimedEvent& event = std::get<TimedEvent>(parsed);
        // Equal times are allowed and keep their order in the file, so a press and a move can
        // share one moment.
        if (!events.empty() && event.seconds < events.back().seconds) {
            return parser.fail("time " + formatNumber(event.seconds) + " is earlier than " +
                               formatNumber(events.back().seconds) + " on line " +
                               std::to_string(previousLine) + ": events must be in time order");
        }
        events.push_back(event);
        previousLine = lineNumber;
    }
    return events;
}

EventsResult loadEventsFile(const std::filesystem::path& path) {
    auto text = readTextFile(path);
    if (auto* error = std::get_if<TextFileError>(&text)) {
        // A file that cannot be read gives the same error type as a bad line, so callers handle
        // one kind of failure.
        return EventsError{"the events file could not be read: " + path.string() + ": " + error->reason};
    }
    return parseEvents(std::get<std::string>(text), path.string());
}

EventQueue::EventQueue(std::vector<TimedEvent> events) : _events(std::move(events)) {
    // parseEvents already gives them in order; a hand-built list may not be.
    std::stable_sort(_events.begin(), _events.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.seconds < b.seconds; });
}

// Moves _next past what is due and returns that stretch. With times 1, 2, 2 and 5, takeDue(2)
// gives three events and takeDue(4) an empty span. The span points into the queue's own storage,
// so the queue has to outlive it.
std::span<const TimedEvent> EventQueue::takeDue(double now) {
    const std::size_t first = _next;
    while (_next < _events.size() && _events[_next].seconds <= now) ++_next;
    return std::span<const TimedEvent>(_events).subspan(first, _next - first);
}

// Gives the time of the first event not yet taken, which may already be past if takeDue has not
// run since.
std::optional<double> EventQueue::nextTime() const {
    if (empty()) return std::nullopt;
    return _events[_next].seconds;
}

}  // namespace skydive
