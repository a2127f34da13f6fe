#include "tracker/transport/https_server.hpp"

#include "tracker/transport/message_framing.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <memory>

#include <fcntl.h>

#include <array>
#include <cstring>

namespace tracker {

namespace {

// httplib's readers leave pieces of the request (the secret key among them) in buffers on
// the worker's stack; clear that stretch before the worker waits for the next request.
[[gnu::noinline]] void wipeStack() {
    std::array<char, 64 * 1024> area;
    explicit_bzero(area.data(), area.size());
    asm volatile("" : : "r"(area.data()) : "memory");
}

// Thrown from the request's set-up, before any handler or body reader runs.
struct RefusedFraming {
    int status;
};

// Forward secrecy and authenticated encryption only, on the curves every current client
// has; TLS 1.3's own suites are all AEAD.
constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
    "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
constexpr const char* kGroups = "X25519:P-256:P-384";

// The dashboard is only ever served over TLS; browsers should not try plain HTTP first.
constexpr const char* kStrictTransportSecurity = "max-age=63072000";

}  // namespace

std::string peerAddress(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return {};
    }
    return addressText(address);
}

std::string addressText(const sockaddr_storage& address) {
    std::array<char, INET6_ADDRSTRLEN> text{};
    if (address.ss_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text.data(),
                    text.size());
    } else if (address.ss_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text.data(),
                    text.size());
    }
    return text.data();
}

HttpsServer::HttpsServer(const char* certificate, const char* key, ConnectionGuard& guard,
                         RequestLimits limits, Admission::Limits admission, Log log)
    : SSLServer(certificate, key),
      _guard(guard),
      _limits(limits),
      _log(std::move(log)),
      _admission(admission),
      _wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (SSL_CTX* context = ssl_context()) {
        // Received plaintext (the secret key in every request) is cleared once handed over.
        SSL_CTX_set_options(context, SSL_OP_CLEANSE_PLAINTEXT);
        // One recv takes in whatever has arrived (a record's header and body, or a head and
        // a body sent as two records), not the 5-byte header and then the record.
        SSL_CTX_set_read_ahead(context, 1);
        // A server that cannot hold to these would offer the library's defaults: not valid.
        _tlsSettingsApplied = SSL_CTX_set_cipher_list(context, kTls12Ciphers) == 1 &&
                              SSL_CTX_set1_groups_list(context, kGroups) == 1;
    }
    set_default_headers({{"Strict-Transport-Security", kStrictTransportSecurity}});
}

HttpsServer::~HttpsServer() {
    if (const int listenFd = svr_sock_.exchange(INVALID_SOCKET); listenFd != INVALID_SOCKET) {
        ::close(listenFd);
    }
    if (_wakeFd >= 0) {
        ::close(_wakeFd);
    }
}

bool HttpsServer::is_valid() const { return _tlsSettingsApplied && _wakeFd >= 0 && SSLServer::is_valid(); }

bool HttpsServer::serve() {
    const int listenFd = svr_sock_;
    if (listenFd == INVALID_SOCKET || _halted) {
        return false;
    }
    ::fcntl(listenFd, F_SETFL, ::fcntl(listenFd, F_GETFL) | O_NONBLOCK);
    std::unique_ptr<httplib::TaskQueue> queue(new_task_queue());
    _serving = true;
    std::deque<Admission::Waiting> ready;
    std::deque<Admission::Waiting> expired;
    while (!_halted) {
        bool listenReadable = false;
        if (_admission.poll(listenFd, _wakeFd, std::chrono::seconds(60), &listenReadable, ready, expired)) {
            break;
        }
        for (Admission::Waiting& w : ready) {
            queue->enqueue([this, w = std::move(w)] { serveAccepted(w.fd, w.address, w.since); });
        }
        ready.clear();
        for (const Admission::Waiting& w : expired) {
            _log("silent", "connection from " + w.address + " closed: nothing sent within " +
                               std::to_string(_admission.limits().firstByte.count()) + " ms");
            ::close(w.fd);
        }
        expired.clear();
        if (listenReadable) {
            acceptAll(*queue);
        }
    }
    _admission.clear();
    queue->shutdown();
    ::close(svr_sock_.exchange(INVALID_SOCKET));
    _serving = false;
    return true;
}

void HttpsServer::acceptAll(httplib::TaskQueue& queue) {
    for (;;) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(svr_sock_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (fd < 0) {
            // EAGAIN: all taken. EMFILE and the like: the rest waits in the backlog.
            return;
        }
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        // What a client that never reads its answers can leave queued in the kernel.
        const int sendBuffer = static_cast<int>(_limits.sendBufferBytes);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        Admission::Waiting waiting{fd, addressText(peer), Admission::Clock::now()};
        // The ClientHello usually comes with the handshake's last packet: no wait at all then.
        char byte = 0;
        if (::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) != -1 || errno != EAGAIN) {
            queue.enqueue([this, w = std::move(waiting)] { serveAccepted(w.fd, w.address, w.since); });
            continue;
        }
        Admission::Waiting out = _admission.hold(std::move(waiting));
        if (out.fd >= 0) {
            _log("silent", "connection from " + out.address + " closed to make room: nothing sent yet");
            ::close(out.fd);
        }
    }
}

void HttpsServer::halt() {
    _halted = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(_wakeFd, &one, sizeof one);
}

bool HttpsServer::widenListenBacklog() {
    if (::listen(svr_sock_, SOMAXCONN) == 0) {
        return true;
    }
    ::close(svr_sock_.exchange(INVALID_SOCKET));
    return false;
}

bool HttpsServer::process_and_close_socket(socket_t sock) {
    return serveAccepted(sock, peerAddress(sock), Admission::Clock::now());
}

bool HttpsServer::serveAccepted(socket_t sock, const std::string& address,
                                Admission::Clock::time_point since) {
    ConnectionGuard::Ticket ticket = _guard.admit(sock, address);
    if (!ticket) {
        _log("refused", "connection from " + address + " refused: too many connections from that address");
        ::close(sock);
        return false;
    }
    const bool ok = serveConnection(sock, *ticket, since);
    ticket.reset();  // from here on nothing can cut the socket any more
    ::close(sock);
    return ok;
}

void HttpsServer::refuseFraming(TlsStream& stream, const std::string& address, int status) {
    const std::string_view answer =
        status == 501 ? "HTTP/1.1 501 Not Implemented\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                      : "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    stream.write(answer.data(), answer.size());
    stream.flush();
    stream.abandonBody();
    _log("framing|" + std::to_string(status), "request from " + address + " refused with " +
                                                  std::to_string(status) +
                                                  ": its body's length is ambiguous");
}

bool HttpsServer::serveConnection(socket_t sock, ConnectionGuard::Connection& connection,
                                  Admission::Clock::time_point since) {
    SSL* ssl = SSL_new(ssl_context());
    if (ssl == nullptr || SSL_set_fd(ssl, sock) != 1) {
        SSL_free(ssl);
        return false;
    }
    const std::string& address = connection.address();
    bool ok = false;
    {
        TlsStream stream(ssl, sock, _limits, connection);
        // The handshake and the first request's first byte have the admission's time; the
        // request, once begun, its own.
        const auto opening = since + _admission.limits().firstByte;
        auto deadline = TlsStream::Clock::now() + _limits.deadline;
        const bool opened = stream.accept(opening) && stream.awaitRequest(opening);
        const bool silent = !opened && !connection.cut() && TlsStream::Clock::now() >= opening;
        if (silent) {
            _log("silent", "connection from " + address + " closed: no request within " +
                               std::to_string(_admission.limits().firstByte.count()) + " ms of connecting");
        }
        if (opened) {
            deadline = TlsStream::Clock::now() + _limits.deadline;
            for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
                stream.beginRequest(deadline);
                bool closedByClient = false;
                try {
                    ok = process_request(stream, left == 1, closedByClient, [ssl](httplib::Request& request) {
                        request.ssl = ssl;
                        // Whole answers only: cpp-httplib 0.11 answers a range that reaches past
                        // the end of a file with a length it never sends.
                        request.ranges.clear();
                        if (const int status = framingRefusal(request.headers)) {
                            throw RefusedFraming{status};
                        }
                    });
                } catch (const RefusedFraming& refused) {
                    refuseFraming(stream, address, refused.status);
                    ok = false;
                }
                // The answer is complete: what it held back goes out now.
                ok = stream.flush() && ok;
                wipeStack();
                if (!ok || closedByClient || stream.bodyAbandoned() || stream.expired() || connection.cut()) {
                    break;
                }
                connection.idle();
                if (!stream.awaitRequest(TlsStream::Clock::now() +
                                         std::chrono::seconds(keep_alive_timeout_sec_)) ||
                    connection.cut()) {
                    break;
                }
                connection.reading();
                deadline = TlsStream::Clock::now() + _limits.deadline;
            }
        }
        if (silent) {
            ok = false;
        } else if (stream.stalled()) {
            _log("stalled", "connection from " + address + " cut: answer not taken within " +
                                std::to_string(_limits.writeTimeout.count()) + " ms");
            // A reset, not a close: a close would keep what the client never took queued
            // in the kernel for as long as it keeps its window shut.
            const linger hard{1, 0};
            ::setsockopt(sock, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        } else if (stream.expired()) {
            _log("deadline", "connection from " + address + " cut: request not complete after " +
                                 std::to_string(_limits.deadline.count()) + " ms");
        } else if (connection.cut()) {
            _log("cut", "connection from " + address + " cut to make room for others");
        }
        if (silent || stream.stalled() || connection.cut() || stream.expired()) {
            ok = false;
        } else if (stream.bodyAbandoned()) {
            stream.lingerClose(std::chrono::seconds(2));
            ok = false;
        } else if (ok) {
            stream.shutdownTls();
        }
    }
    SSL_free(ssl);
    return ok;
}

}  // namespace tracker
