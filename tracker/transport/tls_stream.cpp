/*
 * Moves one connection's bytes between OpenSSL and httplib on a non-blocking socket. When OpenSSL
 * asks for more input or for room, the methods wait in poll() until a deadline and then repeat the
 * call. accept() has to come first, and beginRequest() before each request, as it resets the byte
 * counts and the write state that read() and write() go by. The flags for expiry, stalling, budget
 * and an abandoned body are not reset there, so they outlast a single request.
 */
#include "tracker/transport/tls_stream.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace tracker {

namespace {

int appDataIndex() {
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

void addressOf(const sockaddr_storage& address, std::string& ip, int& port) {
    std::array<char, INET6_ADDRSTRLEN> text{};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text.data(), text.size());
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text.data(), text.size());
        port = ntohs(v6.sin6_port);
    }
    ip = text.data();
}

}  // namespace

TlsStream::TlsStream(SSL* ssl, int fd, const RequestLimits& limits, ConnectionGuard::Connection& connection)
    : _ssl(ssl), _fd(fd), _connection(connection), _limits(limits) {
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    SSL_set_ex_data(_ssl, appDataIndex(), this);
}

// Keeps of() from returning a dead stream. The SSL object must therefore still exist here and be
// freed later.
TlsStream::~TlsStream() { SSL_set_ex_data(_ssl, appDataIndex(), nullptr); }

TlsStream* TlsStream::of(const SSL* ssl) {
    return ssl == nullptr ? nullptr : static_cast<TlsStream*>(SSL_get_ex_data(ssl, appDataIndex()));
}

bool TlsStream::wait(short events, Clock::time_point until) const {
    for (;;) {
        // Rounded up, so that 0.3 ms left still polls for 1 ms rather than giving up early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd p{_fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
        if (n > 0) {
            // A hang-up counts as ready, so the caller's next read meets the end of the connection
            // itself.
            return (p.revents & events) != 0 || (p.revents & POLLHUP) != 0;
        }
        if (n < 0 && errno != EINTR) {
            return false;
        }
    }
}

bool TlsStream::accept(Clock::time_point deadline) {
    for (;;) {
        const int r = SSL_accept(_ssl);
        if (r == 1) {
            return true;
        }
        const int error = SSL_get_error(_ssl, r);
        if (error == SSL_ERROR_WANT_READ) {
            if (!wait(POLLIN, deadline)) {
                _expired = Clock::now() >= deadline;
                return false;
            }
        } else if (error == SSL_ERROR_WANT_WRITE) {
            if (!wait(POLLOUT, deadline)) {
                return false;
            }
        } else {
            return false;
        }
    }
}

// SSL_has_pending, not SSL_pending: with read-ahead, the next request may already sit
// undecrypted in OpenSSL's buffer, and the socket would never signal it.
bool TlsStream::awaitRequest(Clock::time_point until) {
    return SSL_has_pending(_ssl) == 1 || wait(POLLIN, until);
}

void TlsStream::beginRequest(Clock::time_point deadline) {
    _deadline = deadline;
    _writing = false;
    _holdFirstWrite = true;
    // Has to be read before the next line clears it: the new request's answer keeps the old write
    // deadline only if the last answer had to wait.
    _carryDeadline = _waited;
    _waited = false;
    _inHead = true;
    _firstLine = true;
    _lineBytes = 0;
    _headBytes = 0;
    _bodyBytes = 0;
}

void TlsStream::account(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        if (!_inHead) {
            // The rest of the block is body: of 100 bytes whose head ends with the 40th, i is 40
            // here and 60 are counted.
            _bodyBytes += size - i;
            return;
        }
        ++_headBytes;
        ++_lineBytes;
        if (data[i] == '\n') {
            // A line of nothing but CRLF after the request line ends the head.
            if (_lineBytes == 2 && !_firstLine) {
                _inHead = false;
            }
            _firstLine = false;
            _lineBytes = 0;
        }
    }
}

bool TlsStream::is_readable() const { return SSL_has_pending(_ssl) == 1 || wait(POLLIN, _deadline); }

// write() waits for room itself, only when a send finds the buffer full: no poll ahead.
bool TlsStream::is_writable() const { return !_stalled; }

ssize_t TlsStream::read(char* ptr, std::size_t size) {
    // The client may wait for what is held (a "100 Continue") before it sends more.
    if (!flush()) {
        return -1;
    }
    // The inner min() keeps the unsigned subtraction from wrapping when a count has passed its
    // limit, as the body's can when one read takes in the end of the head and much of the body.
    const std::size_t left = _inHead ? _limits.headBytes - std::min(_headBytes, _limits.headBytes)
                                     : _limits.wireBodyBytes - std::min(_bodyBytes, _limits.wireBodyBytes);
    if (left == 0) {
        _overBudget = true;
        return -1;
    }
    // In the head, never read past the end of the budget; httplib reads it byte by byte.
    size = std::min(size, left);
    for (;;) {
        const int r = SSL_read(_ssl, ptr, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
        if (r > 0) {
            account(ptr, static_cast<std::size_t>(r));
            return r;
        }
        const int error = SSL_get_error(_ssl, r);
        // The client ended TLS properly, which httplib sees as the end of the stream; a connection
        // cut without that gives -1.
        if (error == SSL_ERROR_ZERO_RETURN) {
            return 0;
        }
        const bool readable = error == SSL_ERROR_WANT_READ && wait(POLLIN, _deadline);
        const bool writable = error == SSL_ERROR_WANT_WRITE && wait(POLLOUT, _deadline);
        if (!readable && !writable) {
            _expired = Clock::now() >= _deadline;
            return -1;
        }
    }
}

ssize_t TlsStream::write(const char* ptr, std::size_t size) {
    if (!_writing) {
        _writing = true;
        // One deadline covers the whole answer, not each write. With a carried one, an answer
        // begun 3 s after the deadline was set has 2 s of a 5 s timeout left.
        if (!_carryDeadline) {
            _writeDeadline = Clock::now() + _limits.writeTimeout;
        }
    }
    if (_holdFirstWrite) {
        _holdFirstWrite = false;
        // Reported as written although only copied, so a failure shows in a later write() or
        // flush(). A first write of 16 KiB or more is sent directly.
        if (size < _held.size()) {
            std::memcpy(_held.data(), ptr, size);
            _heldSize = size;
            return static_cast<ssize_t>(size);
        }
    }
    if (_heldSize > 0) {
        // As much of this write as fits goes out with what is held; httplib writes the rest.
        const std::size_t taken = std::min(size, _held.size() - _heldSize);
        std::memcpy(_held.data() + _heldSize, ptr, taken);
        _heldSize += taken;
        return flush() ? static_cast<ssize_t>(taken) : -1;
    }
    return send(ptr, size) ? static_cast<ssize_t>(size) : -1;
}

bool TlsStream::flush() {
    if (_heldSize == 0) {
        return !_stalled;
    }
    const std::size_t size = std::exchange(_heldSize, 0);
    return send(_held.data(), size);
}

bool TlsStream::send(const char* ptr, std::size_t size) {
    const auto until = _writeDeadline;
    while (size > 0) {
        // After a wait, OpenSSL requires the same write to be repeated with the same data; ptr and
        // size move only once bytes are accepted.
        const int r = SSL_write(_ssl, ptr, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
        if (r > 0) {
            ptr += r;
            size -= static_cast<std::size_t>(r);
            continue;
        }
        const int error = SSL_get_error(_ssl, r);
        _waited = true;
        const bool writable = error == SSL_ERROR_WANT_WRITE && wait(POLLOUT, until);
        const bool readable = error == SSL_ERROR_WANT_READ && wait(POLLIN, until);
        if (!readable && !writable) {
            _stalled = Clock::now() >= until;
            return false;
        }
    }
    return true;
}

void TlsStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    // An empty address means not asked yet; if the kernel call fails it stays empty and the next
    // call asks again.
    if (_remoteIp.empty()) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getpeername(_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            addressOf(address, _remoteIp, _remotePort);
        }
    }
    ip = _remoteIp;
    port = _remotePort;
}

void TlsStream::get_local_ip_and_port(std::string& ip, int& port) const {
    if (_localIp.empty()) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            addressOf(address, _localIp, _localPort);
        }
    }
    ip = _localIp;
    port = _localPort;
}

void TlsStream::shutdownTls() { SSL_shutdown(_ssl); }

void TlsStream::lingerClose(std::chrono::milliseconds time) {
    // The TLS close has to go out before SHUT_WR, after which nothing more can be sent.
    SSL_shutdown(_ssl);
    ::shutdown(_fd, SHUT_WR);
    const auto until = Clock::now() + time;
    std::array<char, 16384> sink{};
    // Input is dropped undecrypted until the client closes, an error comes or the time is up;
    // EAGAIN and EINTR only wait again.
    while (wait(POLLIN, until)) {
        const ssize_t n = ::recv(_fd, sink.data(), sink.size(), 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            return;
        }
    }
}

}  // namespace tracker
