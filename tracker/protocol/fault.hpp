#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tracker {

// A way for the tracker to misbehave, for tests of its clients. The parts combine, in this
// order: wait `delay`; close without answering; otherwise pick the body (`body`, or the real
// answer) and status (`status`, or the real one), pad it to `bodyBytes`, then send it,
// dripping `dripBytesPerSecond` and resetting after `resetAfterBytes` body bytes.
//
// Whether the request is stored: `status`, `body` and `closeWithoutAnswer` replace the
// answer, so the request is not handled at all. Otherwise it is handled as usual (after the
// delay, and only if the client is still connected then), and only its answer is spoiled.
struct Fault {
    std::chrono::milliseconds delay{0};
    std::optional<int> status;  // 100..599
    std::optional<std::string> body;
    bool closeWithoutAnswer = false;
    // Trailing blanks bring a shorter body up to this size (it stays valid JSON).
    std::optional<std::size_t> bodyBytes;
    // After the headers, at most this many body bytes (never the whole body), then a reset.
    std::optional<std::size_t> resetAfterBytes;
    std::size_t dripBytesPerSecond = 0;  // 0: at once
    int times = -1;                      // the next `times` matching requests; -1: until cleared

    bool replacesAnswer() const { return status || body || closeWithoutAnswer; }
    bool valid() const;
};

// Faults by endpoint ("/initialize", ...) or for every endpoint (kAllEndpoints); an
// endpoint's own fault wins over the one for all. Safe to change from any thread while the
// server runs.
class FaultSwitch {
public:
    static constexpr std::string_view kAllEndpoints = "*";

    // False (and nothing changes) for an invalid fault.
    bool set(std::string_view endpoint, Fault fault);
    void clear(std::string_view endpoint);
    void clearAll();
    bool empty() const;

    // The fault for one request to `endpoint`, counting it against `times`.
    std::optional<Fault> take(std::string_view endpoint);

private:
    mutable std::mutex _mutex;
    std::map<std::string, Fault, std::less<>> _faults;
};

}  // namespace tracker
