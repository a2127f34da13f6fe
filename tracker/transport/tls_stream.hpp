#pragma once

#include "tracker/transport/connection_guard.hpp"

#include <httplib.h>
#include <openssl/ssl.h>

#include <array>
#include <chrono>
#include <cstddef>

namespace tracker {

// How much of a request is read, and for how long.
struct RequestLimits {
    std::size_t headBytes = 64 * 1024;  // request line and headers
    // Body bytes as they come on the wire (chunk framing included); the decoded body has
    // its own, tighter limit where it is collected.
    std::size_t wireBodyBytes = 4 * 1024 * 1024;
    std::chrono::milliseconds deadline{10000};  // head and body, from the request's first byte
    // An answer goes out within this, however slowly the client takes it in; then the
    // connection is cut. Answers that keep finding the send buffer full share one deadline.
    std::chrono::milliseconds writeTimeout{5000};
    // The kernel's send buffer of each connection: what a client that never reads can
    // leave queued (the kernel counts twice this with its overhead).
    std::size_t sendBufferBytes = 128 * 1024;
};

// The TLS stream cpp-httplib reads a request from and writes its answer to, on a
// non-blocking socket. Each request gets a deadline and a byte budget: httplib itself waits
// up to its read timeout per read (a byte every few seconds keeps a request alive forever)
// and keeps any line, any number of headers and any chunked body it is sent.
class TlsStream final : public httplib::Stream {
public:
    using Clock = std::chrono::steady_clock;

    TlsStream(SSL* ssl, int fd, const RequestLimits& limits, ConnectionGuard::Connection& connection);
    ~TlsStream() override;
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    // The stream a request arrived on, from the request's `ssl`; nullptr for another one.
    static TlsStream* of(const SSL* ssl);

    // Completes the TLS handshake by `deadline`.
    bool accept(Clock::time_point deadline);
    // Waits until `until` for the next request to begin; false when none came.
    bool awaitRequest(Clock::time_point until);
    // The next request's budget starts now and its deadline at `deadline`.
    void beginRequest(Clock::time_point deadline);

    // Whether reading stopped because the deadline passed or a budget ran out.
    bool expired() const { return _expired; }
    // Whether an answer was not taken in by the client within writeTimeout.
    bool stalled() const { return _stalled; }
    bool overBudget() const { return _overBudget; }
    // The request is read to its end; what follows is the answer.
    void bodyRead() { _connection.answering(); }
    // Marks the connection to close after this answer, the rest of the body unread.
    void abandonBody() { _bodyAbandoned = true; }
    bool bodyAbandoned() const { return _bodyAbandoned || _overBudget; }

    // After an abandoned body: ends TLS, stops sending and reads what the client still sends
    // for up to `time`, so the answer is not lost to a reset.
    void lingerClose(std::chrono::milliseconds time);
    // A clean TLS close.
    void shutdownTls();
    // Sends what the answer still holds back (see write()); false when it could not go out.
    bool flush();

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, std::size_t size) override;
    // An answer's first write (httplib's head) is held back and goes out in one TLS record
    // with the next one (the body, or its first piece); later writes are sent at once. What
    // is held goes out before any read and when the answer ends (flush()), so an answer is
    // never kept waiting for the client or for a handler.
    ssize_t write(const char* ptr, std::size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return _fd; }

private:
    // Waits for `events` until `until`; false on timeout, error or hang-up without data.
    bool wait(short events, Clock::time_point until) const;
    void account(const char* data, std::size_t size);
    // SSL_write of all `size` bytes by the answer's write deadline.
    bool send(const char* ptr, std::size_t size);

    SSL* _ssl;
    int _fd;
    ConnectionGuard::Connection& _connection;
    RequestLimits _limits;
    Clock::time_point _deadline;
    Clock::time_point _writeDeadline;  // set by the answer's first write
    bool _writing = false;
    // The answer had to wait for room in the send buffer. Then the next one keeps its
    // deadline: a client that takes in a trickle would otherwise get a fresh one per answer.
    bool _waited = false;
    bool _carryDeadline = false;
    bool _stalled = false;
    // The largest TLS record's plaintext: a head and a small body make one record.
    std::array<char, 16 * 1024> _held;
    std::size_t _heldSize = 0;
    bool _holdFirstWrite = true;
    mutable std::string _remoteIp;  // asked of the kernel once per connection
    mutable int _remotePort = 0;
    mutable std::string _localIp;
    mutable int _localPort = 0;
    bool _inHead = true;
    bool _firstLine = true;
    std::size_t _lineBytes = 0;
    std::size_t _headBytes = 0;
    std::size_t _bodyBytes = 0;
    bool _expired = false;
    bool _overBudget = false;
    bool _bodyAbandoned = false;
};

}  // namespace tracker
