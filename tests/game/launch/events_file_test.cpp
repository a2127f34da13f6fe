/*
 * Checks the scripted events from their text to their hand-out. parseEvents turns text into either
 * a list of TimedEvent in time order or one EventsError that names the source and the line;
 * loadEventsFile does the same for a file on disk, and EventQueue then releases the events as time
 * passes. The helpers parsedOk and parsedError unwrap the expected outcome and record a failure on
 * the other, so the tests can compare lists or message beginnings directly. One test feeds
 * thousands of generated texts and checks the rules that accepted lists keep.
 */
#include "game/launch/events_file.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "tests/support/temp_dir.hpp"

using namespace skydive;

namespace {

// Unwraps a parse that should succeed. A fatal ASSERT cannot be used in a function that returns a
// value, so a failure is recorded and an empty list returned; callers that index the result check
// its size first.
std::vector<TimedEvent> parsedOk(std::string_view text) {
    auto result = parseEvents(text, "events.txt");
    if (auto* error = std::get_if<EventsError>(&result)) {
        ADD_FAILURE() << "unexpected error: " << error->message;
        return {};
    }
    return std::get<std::vector<TimedEvent>>(result);
}

// The opposite of parsedOk: gives the error's message, or records a failure and gives an empty
// text when the input was accepted.
std::string parsedError(std::string_view text) {
    auto result = parseEvents(text, "events.txt");
    if (!std::holds_alternative<EventsError>(result)) {
        ADD_FAILURE() << "expected an error for: " << text;
        return {};
    }
    return std::get<EventsError>(result).message;
}

}  // namespace

TEST(EventsFile, ReadsEveryEventKind) {
    const auto events = parsedOk(
        "0 pause\n"
        "0.5 resume\n"
        "1 focus-lost\n"
        "1 focus\n"
        "2.25 offline\n"
        "3 online\n"
        "4 press 0 0\n"
        "4.5 move 1079.5 1919.75\n"
        "5 release\n"
        "60 quit\n");
    // Events without a position are compared with the default coordinates, so the parser must
    // leave x and y at those. The two events at 1 show that equal times are accepted.
    const std::vector<TimedEvent> expected{
        {0.0, EventKind::Pause},           {0.5, EventKind::Resume},
        {1.0, EventKind::FocusLost},       {1.0, EventKind::Focus},
        {2.25, EventKind::Offline},        {3.0, EventKind::Online},
        {4.0, EventKind::Press, 0.0, 0.0}, {4.5, EventKind::Move, 1079.5, 1919.75},
        {5.0, EventKind::Release},         {60.0, EventKind::Quit},
    };
    EXPECT_EQ(events, expected);
    // Feeds eventName back through the parser, so a name that the two sides spell differently
    // fails here. Press and move get the coordinates 1 2, without which they are refused.
    for (const TimedEvent& e : expected) {
        // Each name reads back as its own kind.
        const auto again = parsedOk("1 " + std::string(eventName(e.kind)) +
                                    (e.kind == EventKind::Press || e.kind == EventKind::Move ? " 1 2" : ""));
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(again[0].kind, e.kind);
    }
}

TEST(EventsFile, SkipsCommentsAndBlankLinesAndAcceptsCrlfAndTabs) {
    const auto events = parsedOk(
        "# scripted run\r\n"
        "\r\n"
        "   \t\r\n"
        "  # indented comment\r\n"
        "\t1.5\tpress  540 960 \r\n"
        "2 quit");  // no final newline
    // The first four lines give nothing, the CR before a line end is dropped, and the last event
    // needs no line end.
    const std::vector<TimedEvent> expected{{1.5, EventKind::Press, 540.0, 960.0}, {2.0, EventKind::Quit}};
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(parsedOk("").empty());
    EXPECT_TRUE(parsedOk("# nothing\n\n").empty());
}

TEST(EventsFile, ACommentMayFollowAnEvent) {
    const auto events = parsedOk(
        "1.5 press 540 960 # thumb down\n"
        "1.6 move 600 900\t#drag\n"
        "2 release#no blank before it\n"
        "3 quit #\n");
    const std::vector<TimedEvent> expected{{1.5, EventKind::Press, 540.0, 960.0},
                                           {1.6, EventKind::Move, 600.0, 900.0},
                                           {2.0, EventKind::Release},
                                           {3.0, EventKind::Quit}};
    EXPECT_EQ(events, expected);
    // What the comment hides is not there: the event still has to be whole.
    EXPECT_TRUE(parsedError("1 # quit").starts_with("events.txt:1: missing event after the time"));
    // Only 540 is left once the comment is cut, so Y is missing.
    EXPECT_TRUE(parsedError("1 press 540 # 960").starts_with("events.txt:1: 'press' needs X and Y"));
}

TEST(EventsFile, EqualTimesKeepFileOrder) {
    const auto events = parsedOk("1 pause\n1 resume\n1 pause\n");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, EventKind::Pause);
    EXPECT_EQ(events[1].kind, EventKind::Resume);
    EXPECT_EQ(events[2].kind, EventKind::Pause);
}

TEST(EventsFile, MalformedLinesNameFileAndLine) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"1 pause\n\n3 jump\n", "events.txt:3: unknown event 'jump'"},
        {"abc quit", "events.txt:1: bad time 'abc'"},
        {"-1 quit", "events.txt:1: time '-1' is negative"},
        {"1e3 quit", "events.txt:1: bad time '1e3'"},
        {"nan quit", "events.txt:1: bad time 'nan'"},
        {"inf quit", "events.txt:1: bad time 'inf'"},
        {"1.2.3 quit", "events.txt:1: bad time '1.2.3'"},
        {". quit", "events.txt:1: bad time '.'"},
        {"0x10 quit", "events.txt:1: bad time '0x10'"},
        {"1,5 quit", "events.txt:1: bad time '1,5'"},
        {"# ok\n2", "events.txt:2: missing event after the time"},
        {"1 Quit", "events.txt:1: unknown event 'Quit'"},
        {"1 quit now", "events.txt:1: unexpected 'now' after 'quit'"},
        {"1 release 3 4", "events.txt:1: unexpected '3' after 'release'"},
        {"1 press", "events.txt:1: 'press' needs X and Y"},
        {"1 move 10", "events.txt:1: 'move' needs X and Y"},
        {"1 press x 10", "events.txt:1: bad X 'x'"},
        {"1 press 10 y", "events.txt:1: bad Y 'y'"},
        {"1 press 1080 10", "events.txt:1: X '1080' is off the 1080 x 1920 screen (0 <= X < 1080)"},
        {"1 press -0.5 10", "events.txt:1: X '-0.5' is off the 1080 x 1920 screen"},
        {"1 move 10 1920", "events.txt:1: Y '1920' is off the 1080 x 1920 screen (0 <= Y < 1920)"},
        {"1 press 10 20 30", "events.txt:1: unexpected '30' after 'press'"},
        {"2 pause\n# c\n1 resume\n", "events.txt:3: time 1 is earlier than 2 on line 1"},
        {"1 quit\r\r\n", "events.txt:1: unknown event 'quit\\x0d'"},
    };
    for (const Case& c : cases) {
        const std::string message = parsedError(c.text);
        EXPECT_TRUE(message.starts_with(c.message)) << "input: " << c.text << "\n got: " << message;
    }
}

TEST(EventsFile, HostileBytesGiveAnErrorAndAShortMessage) {
    using namespace std::string_literals;
    // A million letters and a 401-digit number, which is beyond the range of a double: the parser
    // has to refuse both and still answer in fewer than 200 characters.
    const std::string longWord(1'000'000, 'z');
    const std::string hugeNumber = "1" + std::string(400, '0');
    struct Case {
        std::string text;
        std::string message;
    };
    // The s suffix keeps the zero byte inside the string; a plain literal converted to std::string
    // would end there. Bytes that do not print are expected as \x and two hex digits.
    const Case cases[] = {
        {"1 qu\0it"s, "events.txt:1: unknown event 'qu\\x00it'"},
        {"\0"s, "events.txt:1: bad time '\\x00'"},
        {"1 " + longWord, "events.txt:1: unknown event 'zzzz"},
        {hugeNumber + " quit", "events.txt:1: bad time '1000"},
        {"1 press " + hugeNumber + " 1", "events.txt:1: bad X '1000"},
        {"1 \xff\xfe", "events.txt:1: unknown event '\\xff\\xfe'"},
    };
    for (const Case& c : cases) {
        const std::string message = parsedError(c.text);
        EXPECT_TRUE(message.starts_with(c.message)) << message;
        EXPECT_LT(message.size(), 200u) << "a bad token is echoed shortened";
    }
}

TEST(EventsFile, LoadNamesTheFileAsGiven) {
    testsupport::TempDir dir;
    const auto path = dir.write("run.events", "0.25 press 1 2\n0.5 quit\n");
    const auto loaded = loadEventsFile(path);
    ASSERT_TRUE(std::holds_alternative<std::vector<TimedEvent>>(loaded));
    EXPECT_EQ(std::get<std::vector<TimedEvent>>(loaded).size(), 2u);

    const auto bad = dir.write("bad.events", "0 quit\n1 jump\n");
    const auto badResult = loadEventsFile(bad);
    ASSERT_TRUE(std::holds_alternative<EventsError>(badResult));
    EXPECT_EQ(std::get<EventsError>(badResult).message, bad.string() + ":2: unknown event 'jump'");

    const auto missing = loadEventsFile(dir.path() / "none.events");
    ASSERT_TRUE(std::holds_alternative<EventsError>(missing));
    // A file that cannot be opened has no line to name; the message ends with the system's text
    // for the failure instead.
    EXPECT_EQ(std::get<EventsError>(missing).message,
              "the events file could not be read: " + (dir.path() / "none.events").string() +
                  ": No such file or directory");
}

TEST(EventQueue, HandsOutEachEventOnceWhenItsTimeHasCome) {
    auto parsed = parsedOk("0 focus\n1 pause\n1 resume\n2.5 quit\n");
    EventQueue queue(parsed);
    // Takes what is due at now out of the queue and keeps only the kinds. Each call can change the
    // queue, so the order of the checks below matters.
    const auto kindsDue = [&](double now) {
        std::vector<EventKind> kinds;
        for (const TimedEvent& e : queue.takeDue(now)) kinds.push_back(e.kind);
        return kinds;
    };
    EXPECT_EQ(queue.nextTime(), 0.0);
    EXPECT_EQ(kindsDue(0.0), std::vector<EventKind>{EventKind::Focus});
    EXPECT_TRUE(kindsDue(0.0).empty()) << "taken events are not handed out again";
    EXPECT_TRUE(kindsDue(0.999).empty());
    // The limit is inclusive: an event at 1 is due at 1.0 but not at 0.999, and the two that share
    // the time come together.
    EXPECT_EQ(kindsDue(1.0), (std::vector<EventKind>{EventKind::Pause, EventKind::Resume}));
    EXPECT_EQ(queue.remaining(), 1u);
    EXPECT_EQ(queue.nextTime(), 2.5);
    EXPECT_TRUE(kindsDue(0.5).empty()) << "time going back hands out nothing";
    EXPECT_EQ(kindsDue(100.0), std::vector<EventKind>{EventKind::Quit});
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.nextTime(), std::nullopt);
    EXPECT_TRUE(kindsDue(std::numeric_limits<double>::infinity()).empty());
}

TEST(EventQueue, AFrameThatSkipsSeveralEventsGetsThemAllInOrder) {
    // A hand-built list out of order is put in time order, equal times kept as given.
    EventQueue queue({{3.0, EventKind::Quit},
                      {1.0, EventKind::Pause},
                      {1.0, EventKind::Resume},
                      {2.0, EventKind::Press, 5.0, 6.0}});
    // Sorted, the list is 1, 1, 2, 3; a call at 2.0 takes the first three in one go and leaves the
    // quit.
    const auto due = queue.takeDue(2.0);
    ASSERT_EQ(due.size(), 3u);
    EXPECT_EQ(due[0].kind, EventKind::Pause);
    EXPECT_EQ(due[1].kind, EventKind::Resume);
    EXPECT_EQ(due[2], (TimedEvent{2.0, EventKind::Press, 5.0, 6.0}));
    EXPECT_TRUE(EventQueue().takeDue(10.0).empty());
}

TEST(EventsFile, RandomInputGivesEventsOrALineNumberedErrorNeverACrash) {
    // Lines built from near-valid pieces, then sometimes corrupted with any byte,
    // so both the deep paths and the error paths are hit.
    const std::string_view times[] = {"0", "0.5", "1", "2.25", "10", "-1", "1e3", ".", "nan", ""};
    const std::string_view names[] = {"pause", "resume", "focus-lost", "focus",   "offline", "online",
                                      "quit",  "press",  "move",       "release", "jump",    ""};
    const std::string_view coordinates[] = {"0", "540", "1079.9", "1919.5", "1080", "1920", "-1", "x"};
    const std::string_view gaps[] = {" ", "\t", "  "};
    const std::string_view ends[] = {"\n", "\r\n", "\n\n", "\n# note\n"};
    // State of a linear congruential generator on 32 bits, where unsigned overflow simply wraps.
    // An added or removed call to random shifts all later inputs.
    std::uint32_t state = 12345;
    const auto random = [&](std::uint32_t n) {
        state = state * 1664525u + 1013904223u;  // fixed seed: every run tries the same inputs
        // The low bits of such a generator repeat with short periods, so they are dropped before
        // the remainder is taken. n must not be zero.
        return (state >> 8) % n;
    };
    const auto pick = [&](const auto& list) { return list[random(std::size(list))]; };
    std::size_t withEvents = 0;
    std::size_t withErrors = 0;
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        const std::uint32_t lines = random(6);
        for (std::uint32_t l = 0; l < lines; ++l) {
            // Two times in three the line takes the time at its own index, 0, 0.5, 1, 2.25 or 10,
            // so that many texts stay in order and get past the time check.
            text += random(3) == 0 ? pick(times) : times[std::min<std::size_t>(l, 4)];
            text += pick(gaps);
            text += pick(names);
            if (random(2) == 0) {
                text += pick(gaps);
                text += pick(coordinates);
                text += pick(gaps);
                text += pick(coordinates);
            }
            text += pick(ends);
        }
        // About a quarter of the non-empty texts get one byte replaced. The empty check comes
        // first since random(0) would divide by zero.
        if (!text.empty() && random(4) == 0) {
            text[random(static_cast<std::uint32_t>(text.size()))] = static_cast<char>(random(256));
        }
        const auto result = parseEvents(text, "fuzz");
        if (const auto* error = std::get_if<EventsError>(&result)) {
            ++withErrors;
            ASSERT_TRUE(error->message.starts_with("fuzz:")) << error->message;
            ASSERT_LT(error->message.size(), 300u);
            continue;
        }
        const auto& events = std::get<std::vector<TimedEvent>>(result);
        if (!events.empty()) ++withEvents;
        for (std::size_t i = 0; i < events.size(); ++i) {
            ASSERT_GE(events[i].seconds, 0.0);
            if (i > 0) {
                ASSERT_GE(events[i].seconds, events[i - 1].seconds);
            }
            // Checked for events without a position as well, since their default coordinates lie
            // on the screen.
            ASSERT_TRUE(events[i].x >= 0.0 && events[i].x < kEventScreenWidth);
            ASSERT_TRUE(events[i].y >= 0.0 && events[i].y < kEventScreenHeight);
        }
    }
    // Both outcomes must be common, or the inputs test nothing.
    EXPECT_GT(withEvents, 100u);
    EXPECT_GT(withErrors, 100u);
}
