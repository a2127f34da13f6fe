/*
 * Opens one blocking TLS session in the constructor and drives it through plain OpenSSL calls. A
 * failed handshake, write or read clears _ok, which nothing sets again, so later sends do nothing
 * while reads are still tried. OpenSSL's per-thread error queue is emptied after these calls,
 * since a stale entry could make a later TLS call on the same thread look failed.
 */
#include "tests/support/raw_tls.hpp"

#include <openssl/err.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace testsupport {

RawTls::RawTls(int port, std::chrono::milliseconds timeout, int receiveBuffer) {
    static SSL_CTX* const context = [] {
        SSL_CTX* c = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_max_proto_version(c, TLS1_2_VERSION);
        return c;
    }();
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Whole seconds and the rest in microseconds: 1500 ms gives 1 s and 500000 us.
    timeval tv{static_cast<time_t>(timeout.count() / 1000),
               static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    ::setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    // Set before connect, because TCP settles its window scaling during the connection handshake.
    if (receiveBuffer > 0) {
        ::setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        _ssl = SSL_new(context);
        SSL_set_fd(_ssl, _fd);
        // The callback keeps this member's address, so the object must stay where it is while the
        // session lives.
        SSL_set_msg_callback_arg(_ssl, &_dataRecords);
        SSL_set_msg_callback(
            _ssl, [](int written, int, int type, const void* data, std::size_t size, SSL*, void* records) {
                // Each record's 5-byte header, its first byte the record's content type.
                if (written == 0 && type == SSL3_RT_HEADER && size > 0 &&
                    *static_cast<const unsigned char*>(data) == SSL3_RT_APPLICATION_DATA) {
                    ++*static_cast<int*>(records);
                }
            });
        _handshakeDone = SSL_connect(_ssl) == 1;
        _ok = _handshakeDone;
    }
    ERR_clear_error();
}

RawTls::~RawTls() {
    // SSL_free accepts null and leaves the descriptor open, as SSL_set_fd does not hand over its
    // ownership.
    SSL_free(_ssl);
    ::close(_fd);
}

bool RawTls::send(std::string_view data) {
    // The short circuit also keeps a null _ssl away from SSL_write when the connection failed.
    _ok = _ok && SSL_write(_ssl, data.data(), static_cast<int>(data.size())) == static_cast<int>(data.size());
    ERR_clear_error();
    return _ok;
}

bool RawTls::sendTogether(std::initializer_list<std::string_view> parts) {
    int on = 1;
    ::setsockopt(_fd, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
    for (std::string_view part : parts) {
        send(part);
    }
    // Removing the cork pushes out whatever the kernel held back.
    on = 0;
    ::setsockopt(_fd, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
    return _ok;
}

bool RawTls::readable() const {
    pollfd p{_fd, POLLIN, 0};
    // Bytes already decrypted inside OpenSSL no longer show in poll, so they are asked for first.
    return (_ssl != nullptr && SSL_pending(_ssl) > 0) || ::poll(&p, 1, 0) > 0;
}

bool RawTls::endedWithin(std::chrono::milliseconds timeout) const {
    pollfd p{_fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0;
}

int RawTls::readAnswer(bool* closes) {
    std::string text;
    char chunk[4096];
    std::size_t headEnd = std::string::npos;
    std::size_t length = 0;
    // Read even after a failed send: a server that refuses a request answers and then closes.
    while (_ssl != nullptr && (headEnd == std::string::npos || text.size() < headEnd + 4 + length)) {
        const int n = SSL_read(_ssl, chunk, sizeof chunk);
        if (n <= 0) {
            ERR_clear_error();
            _ok = false;
            break;
        }
        text.append(chunk, static_cast<std::size_t>(n));
        if (headEnd == std::string::npos && (headEnd = text.find("\r\n\r\n")) != std::string::npos) {
            const auto at = text.find("Content-Length: ");
            // 16 skips the header's name; without the header, npos is not below headEnd and the
            // length is 0. With headEnd 60 and length 5, reading goes on to 69 bytes.
            length = at < headEnd ? std::strtoul(text.c_str() + at + 16, nullptr, 10) : 0;
        }
    }
    if (closes != nullptr) {
        *closes = text.find("Connection: close") != std::string::npos;
    }
    // An answer cut short still gives its status, but ok() is then false.
    return text.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(text.c_str() + 9) : 0;
}

}  // namespace testsupport
