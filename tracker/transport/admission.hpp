#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>

namespace tracker {

// Connections accepted but not yet given a worker: a connection gets one only once its
// first byte (the TLS ClientHello) has come. Until then it costs a descriptor and nothing
// else, so a crowd of sockets that never send cannot hold the workers real clients need.
// One that stays silent past `firstByte` is closed, and when more than `capacity` wait,
// the oldest gives way to the newcomer whatever its address.
class Admission {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        std::chrono::milliseconds firstByte{3000};
        std::size_t capacity = 4096;
    };

    struct Waiting {
        int fd = -1;
        std::string address;
        Clock::time_point since;
    };

    explicit Admission(Limits limits) : _limits(limits) {}
    Admission(const Admission&) = delete;
    Admission& operator=(const Admission&) = delete;
    ~Admission();

    const Limits& limits() const { return _limits; }

    // Holds a freshly accepted connection; returns the one it pushed out (fd -1 when none),
    // which the caller closes.
    Waiting hold(Waiting waiting);
    // Moves the connections that have something to read (or have failed) to `ready`, the
    // ones silent past their deadline to `expired`. Waits at most `timeout`, and for
    // `wakeFd` too; returns whether `wakeFd` became readable.
    bool poll(int listenFd, int wakeFd, std::chrono::milliseconds timeout, bool* listenReadable,
              std::deque<Waiting>& ready, std::deque<Waiting>& expired);
    // Closes every waiting connection.
    void clear();
    std::size_t size() const { return _waiting.size(); }

private:
    Limits _limits;
    std::deque<Waiting> _waiting;  // oldest first
};

}  // namespace tracker
