#pragma once

#include "tracker/config/config.hpp"
#include "tracker/protocol/cors.hpp"
#include "tracker/protocol/fault.hpp"
#include "tracker/protocol/request_handler.hpp"
#include "tracker/service/log_limiter.hpp"
#include "tracker/store/store.hpp"
#include "tracker/transport/connection_guard.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace httplib {
class SSLServer;
struct Request;
struct Response;
}  // namespace httplib

namespace tracker {

namespace dashboard {
class Dashboard;
}
class StaticFiles;

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;  // 0: any free port, see Server::port()
    // ca.pem, server.pem, server.key; made there when none exists.
    std::filesystem::path certDir;
    // A certificate chain and its key to serve instead of certDir's (both or neither);
    // certDir is then not used.
    std::filesystem::path certFile;
    std::filesystem::path keyFile;
    std::string basePath = "/tracker";
    int keepAliveSeconds = 2;            // idle connections close after this
    std::size_t maxBodyBytes = 1 << 20;  // larger bodies get HTTP 413, however they are sent
    // Requests one connection may carry; cpp-httplib's default of 5 made a busy client pay
    // a new TLS handshake every fifth request.
    std::size_t keepAliveMaxRequests = 1000;
    // Connections served at once, one worker thread each, made as they are needed. A client
    // keeps its connection between requests, so this is the number of clients served
    // without waiting; the rest wait for a free worker.
    std::size_t maxConnections = 256;
    // Connections one client address may hold; the rest stay for everyone else.
    std::size_t maxConnectionsPerAddress = 224;
    // Time for a request's head and body from its first byte (the TLS handshake included
    // for a connection's first request); a slower request is cut.
    std::chrono::milliseconds requestDeadline{10000};
    // Lines of one kind (endpoint, status and code; or a connection problem) per second;
    // accepted requests are always logged.
    std::size_t logLinesPerSecond = 50;
    // One line per request and per problem; never holds a secret or a field value.
    // Empty: lines go to stderr.
    std::function<void(std::string_view)> log;
    RequestHandler::Clock clock;  // empty: the system clock
    // Served under /dashboard when set; its settings changes reach the handshakes.
    dashboard::Dashboard* dashboard = nullptr;
    // The game's web build, served under /play/ when set; must be a directory.
    std::filesystem::path webRoot;
    // Origins ("https://game.example.com") whose pages elsewhere may call the tracker from
    // a browser; each must pass originProblem().
    std::vector<std::string> allowedOrigins;
};

// The reference tracker over HTTPS only: a cpp-httplib SSLServer on its own threads,
// answering POSTs under `basePath` (".../tracker/initialize", ...).
class Server {
public:
    Server(TrackerConfig config, Store& store, ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Makes missing certificates, binds and starts serving; false with a reason otherwise.
    bool start(std::string* error = nullptr);
    // Stops accepting, cuts short every delay and drip, and waits for the workers.
    void stop();
    bool running() const;

    int port() const { return _port; }
    std::string baseUrl() const;  // https://127.0.0.1:PORT/tracker
    // The development CA a client trusts; empty when serving certFile.
    std::filesystem::path caFile() const;

    FaultSwitch& faults() { return _faults; }

    // Requests received per endpoint ("/initialize", ...; every other path counts as
    // kOtherEndpoint), refused and faulted ones included.
    static constexpr std::string_view kOtherEndpoint = "other";
    std::uint64_t hits(std::string_view endpoint) const;
    // Waits until hits(endpoint) reaches `count`; false on timeout.
    bool waitForHits(std::string_view endpoint, std::uint64_t count, std::chrono::milliseconds timeout) const;

private:
    void serve(const httplib::Request& req, std::string_view body, httplib::Response& res);
    void answerPreflight(const httplib::Request& req, httplib::Response& res);
    void logSiteAnswer(const httplib::Request& req, const httplib::Response& res);
    void write(std::string_view line) const;
    void log(std::string_view key, std::string_view line);
    // The endpoint a path is counted under: a known one, or kOtherEndpoint.
    std::string endpointOf(std::string_view path) const;
    void countHit(const std::string& endpoint);
    // False when stop() cut the wait short.
    bool waitUnlessStopping(std::chrono::milliseconds duration);

    RequestHandler _handler;
    ServerOptions _options;
    FaultSwitch _faults;
    ConnectionGuard _guard;
    LogLimiter _logLimiter;
    CorsOrigins _cors;
    std::unique_ptr<StaticFiles> _site;
    std::unique_ptr<httplib::SSLServer> _http;
    std::thread _thread;
    int _port = 0;

    mutable std::mutex _hitsMutex;
    mutable std::condition_variable _hitsChanged;
    std::map<std::string, std::uint64_t, std::less<>> _hits;

    std::mutex _stopMutex;
    std::condition_variable _stopping;
    bool _stopRequested = false;
    mutable std::mutex _logMutex;
};

}  // namespace tracker
