#pragma once

#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace tracker {

// The connections a tracker holds, one worker thread each, and the rules that keep slow or
// idle ones from taking every worker: each client address holds at most `perAddress`, and a
// newcomer over that limit makes room by cutting that address's oldest idle keep-alive
// connection, else its oldest unfinished request; when every worker is busy, a waiting
// connection makes room by cutting an idle one or one whose request has taken longer than
// `slowAfter` so far. A connection is cut with shutdown(): its worker's next read fails
// at once and it closes the socket itself, so a socket is never closed under a reader.
class ConnectionGuard {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        std::size_t perAddress = 128;
        std::chrono::milliseconds slowAfter{1000};
    };

    // One connection as its worker sees it; the guard may cut it from another thread.
    class Connection {
    public:
        const std::string& address() const { return _address; }
        // Between requests: the connection only waits for the client's next one.
        void idle();
        // A request (or the TLS handshake before the first one) has begun.
        void reading();
        // The request is read; the worker is busy answering it.
        void answering();
        bool cut() const;

    private:
        friend class ConnectionGuard;
        enum class State { Idle, Reading, Answering };
        int _fd = -1;
        std::string _address;
        State _state = State::Reading;
        Clock::time_point _since;
        bool _cut = false;
        ConnectionGuard* _guard = nullptr;
    };
    using Ticket = std::shared_ptr<Connection>;

    explicit ConnectionGuard(Limits limits);
    ConnectionGuard(const ConnectionGuard&) = delete;
    ConnectionGuard& operator=(const ConnectionGuard&) = delete;

    // Registers a connection from `address`; nullptr when it must be closed at once (its
    // address is at the limit with only requests being answered, or the guard is closed). The
    // worker keeps the ticket until it has stopped using the socket, and then closes it.
    Ticket admit(int fd, std::string address);
    // Cuts up to `count` connections that hold a worker for nothing: idle ones first, then
    // those reading a request for longer than `slowAfter`, the oldest first.
    std::size_t relieve(std::size_t count);
    // Cuts everything and refuses newcomers, for shutdown.
    void close();
    void reopen();

    std::size_t size() const;
    std::size_t cutCount() const;
    std::size_t refusedCount() const;

private:
    void release(Connection* connection);
    void setState(Connection& connection, Connection::State state);
    bool cutLocked(Connection& connection);
    // The connection to give way first among those from `address` (any when null): the
    // oldest idle one, else the oldest reading one (if `onlySlow`, reading for longer than
    // slowAfter).
    Connection* victimLocked(const std::string* address, Clock::time_point now, bool onlySlow);

    const Limits _limits;
    mutable std::mutex _mutex;
    std::list<Connection*> _open;
    bool _closed = false;
    std::size_t _cutCount = 0;
    std::size_t _refusedCount = 0;
};

}  // namespace tracker
