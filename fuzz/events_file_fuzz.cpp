// The scripted-run events file on arbitrary bytes: either an error naming a
// line, or events in time order that hold what the format promises and that
// read back the same when written out again.

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "game/launch/events_file.hpp"

namespace {

using skydive::EventKind;
using skydive::TimedEvent;

// Aborting is how a broken rule reaches libFuzzer, which treats it as a crash and keeps the input.
// The explicit length is needed because a string_view need not end in a zero byte.
[[noreturn]] void fail(const char* what, std::string_view detail) {
    std::fprintf(stderr, "events_file_fuzz: %s\n%.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

bool carriesPosition(EventKind kind) { return kind == EventKind::Press || kind == EventKind::Move; }

// Plain decimals, as the file takes them (no exponent).
void appendNumber(std::string& out, double value) {
    char buffer[400];  // the widest fixed form of a double is about 330 characters
    // With no precision given, to_chars writes the shortest digits that read back to the same
    // double (0.1 becomes "0.1"), so the round trip can be compared exactly.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc{}) fail("a number has no fixed form", "");
    out.append(buffer, end);
}

std::string write(const std::vector<TimedEvent>& events) {
    std::string text;
    for (const TimedEvent& event : events) {
        appendNumber(text, event.seconds);
        text += ' ';
        text += skydive::eventName(event.kind);
        // Other kinds are written without x and y, which loses nothing because checkEvents has
        // already required both to be zero there.
        if (carriesPosition(event.kind)) {
            text += ' ';
            appendNumber(text, event.x);
            text += ' ';
            appendNumber(text, event.y);
        }
        text += '\n';
    }
    return text;
}

void checkEvents(const std::vector<TimedEvent>& events, std::string_view text) {
    double previous = 0.0;
    for (const TimedEvent& event : events) {
        // NaN compares false with everything, so the sign test alone would let it through.
        if (!std::isfinite(event.seconds) || event.seconds < 0.0) fail("bad event time", text);
        // Equal times pass: 1.0 then 1.0 is in order, 2.0 then 1.0 is not.
        if (event.seconds < previous) fail("events out of time order", text);
        previous = event.seconds;
        if (skydive::eventName(event.kind) == "?") fail("event of no known kind", text);
        if (carriesPosition(event.kind)) {
            // Negating the in-range test also rejects NaN. Zero is on the screen, the width or
            // height itself is already off it.
            if (!(event.x >= 0.0 && event.x < skydive::kEventScreenWidth) ||
                !(event.y >= 0.0 && event.y < skydive::kEventScreenHeight)) {
                fail("pointer event off the screen", text);
            }
        } else if (event.x != 0.0 || event.y != 0.0) {
            fail("a position on an event without one", text);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    skydive::EventsResult result = skydive::parseEvents(text, "fuzz");
    if (const auto* error = std::get_if<skydive::EventsError>(&result)) {
        // rfind from position 0 can match only at the start, so this is a prefix test for the
        // source name given to parseEvents.
        if (error->message.rfind("fuzz:", 0) != 0) fail("error not named after its source", error->message);
        return 0;
    }
    auto& events = std::get<std::vector<TimedEvent>>(result);
    checkEvents(events, text);

    const std::string written = write(events);
    skydive::EventsResult again = skydive::parseEvents(written, "fuzz");
    if (const auto* error = std::get_if<skydive::EventsError>(&again)) {
        fail("written events do not read back", written + "\n" + error->message);
    }
    // fail() never returns, so the variant holds the events here.
    if (std::get<std::vector<TimedEvent>>(again) != events)
        fail("written events read back differently", written);

    // The queue hands every event out exactly once, in order.
    const std::size_t count = events.size();
    skydive::EventQueue queue(std::move(events));
    // Every time is at least 0 and finite, so -1.0 lies before all events and infinity after them;
    // both calls add to the total.
    std::size_t taken = queue.takeDue(-1.0).size();
    taken += queue.takeDue(std::numeric_limits<double>::infinity()).size();
    if (taken != count || !queue.empty() || queue.nextTime()) fail("queue lost or repeated events", text);
    return 0;
}
