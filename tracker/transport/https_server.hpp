#pragma once

#include "tracker/transport/admission.hpp"
#include "tracker/transport/connection_guard.hpp"
#include "tracker/transport/tls_stream.hpp"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace tracker {

// cpp-httplib's SSLServer with its own connection loop: every connection passes the
// ConnectionGuard, is read through a TlsStream (deadline and byte budget per request), and
// closes after a body it did not read to the end. A request whose body length is ambiguous
// is refused before anything reads it. TLS offers AEAD suites only, every answer says
// Strict-Transport-Security.
class HttpsServer final : public httplib::SSLServer {
public:
    using Log = std::function<void(std::string_view key, std::string_view line)>;

    HttpsServer(const char* certificate, const char* key, ConnectionGuard& guard, RequestLimits limits,
                Admission::Limits admission, Log log);
    ~HttpsServer() override;

    // cpp-httplib listens with a backlog of 5. A burst of connects overflows it, and the
    // kernel drops the SYNs that do not fit, which clients only send again after 1 s, 3 s,
    // 7 s: under load, handshakes timed out before the tracker ever saw them. Listening
    // again only changes the backlog; the kernel caps it at net.core.somaxconn.
    bool widenListenBacklog();

    // Also false when the cipher suites or curves could not be set.
    bool is_valid() const override;

    // The accept loop, in place of httplib's listen_after_bind(): a connection waits in the
    // Admission until its first byte, then gets a worker from new_task_queue(). Returns
    // after halt().
    bool serve();
    bool serving() const { return _serving; }
    void halt();

private:
    bool process_and_close_socket(socket_t sock) override;
    // Serves a connection accepted at `since`, then closes it.
    bool serveAccepted(socket_t sock, const std::string& address, Admission::Clock::time_point since);
    // Hands every waiting connection that has spoken to a worker; closes the silent ones.
    void admitReady(httplib::TaskQueue& queue);
    void acceptAll(httplib::TaskQueue& queue);
    bool serveConnection(socket_t sock, ConnectionGuard::Connection& connection,
                         Admission::Clock::time_point since);
    // Answers a request whose body has no single clear length, and closes after it.
    void refuseFraming(TlsStream& stream, const std::string& address, int status);

    ConnectionGuard& _guard;
    RequestLimits _limits;
    Log _log;
    bool _tlsSettingsApplied = false;
    Admission _admission;
    int _wakeFd = -1;
    std::atomic<bool> _serving{false};
    std::atomic<bool> _halted{false};
};

// The peer's address without the port ("127.0.0.1", "::1"), or "" when unknown.
std::string peerAddress(int fd);
std::string addressText(const sockaddr_storage& address);

}  // namespace tracker
