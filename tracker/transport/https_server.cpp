#include "tracker/transport/https_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

}  // namespace

std::string peerAddress(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return {};
    }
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
                         RequestLimits limits, Log log)
    : SSLServer(certificate, key), _guard(guard), _limits(limits), _log(std::move(log)) {
    if (SSL_CTX* context = ssl_context()) {
        // Received plaintext (the secret key in every request) is cleared once handed over.
        SSL_CTX_set_options(context, SSL_OP_CLEANSE_PLAINTEXT);
    }
}

bool HttpsServer::widenListenBacklog() {
    if (::listen(svr_sock_, SOMAXCONN) == 0) {
        return true;
    }
    ::close(svr_sock_.exchange(INVALID_SOCKET));
    return false;
}

bool HttpsServer::process_and_close_socket(socket_t sock) {
    const std::string address = peerAddress(sock);
    ConnectionGuard::Ticket ticket = _guard.admit(sock, address);
    if (!ticket) {
        _log("refused", "connection from " + address + " refused: too many connections from that address");
        ::close(sock);
        return false;
    }
    const bool ok = serveConnection(sock, *ticket);
    ticket.reset();  // from here on nothing can cut the socket any more
    ::close(sock);
    return ok;
}

bool HttpsServer::serveConnection(socket_t sock, ConnectionGuard::Connection& connection) {
    SSL* ssl = SSL_new(ssl_context());
    if (ssl == nullptr || SSL_set_fd(ssl, sock) != 1) {
        SSL_free(ssl);
        return false;
    }
    const std::string& address = connection.address();
    bool ok = false;
    {
        TlsStream stream(ssl, sock, _limits, connection);
        auto deadline = TlsStream::Clock::now() + _limits.deadline;
        if (stream.accept(deadline)) {
            for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
                stream.beginRequest(deadline);
                bool closedByClient = false;
                ok = process_request(stream, left == 1, closedByClient, [ssl](httplib::Request& request) {
                    request.ssl = ssl;
                    // Whole answers only: cpp-httplib 0.11 answers a range that reaches past
                    // the end of a file with a length it never sends.
                    request.ranges.clear();
                });
                wipeStack();
                if (!ok || closedByClient || stream.bodyAbandoned() || stream.expired() || connection.cut()) {
                    break;
                }
                connection.idle();
                if (!stream.awaitRequest(std::chrono::seconds(keep_alive_timeout_sec_)) || connection.cut()) {
                    break;
                }
                connection.reading();
                deadline = TlsStream::Clock::now() + _limits.deadline;
            }
        }
        if (stream.expired()) {
            _log("deadline", "connection from " + address + " cut: request not complete after " +
                                 std::to_string(_limits.deadline.count()) + " ms");
        } else if (connection.cut()) {
            _log("cut", "connection from " + address + " cut to make room for others");
        }
        if (connection.cut() || stream.expired()) {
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
