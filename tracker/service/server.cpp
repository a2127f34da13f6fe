/*
 * Serves the tracker over HTTPS: start() checks the options, prepares the certificate and the
 * routes, binds the port and runs the server on its own thread until stop(). A POST body is
 * collected into wiped memory, then serve() counts the request, applies a fault if there is one,
 * asks the request handler for the answer and logs the outcome. Most log lines pass the limiter on
 * their way to write(); accepted requests and changes of storage health go there directly.
 * Deliberate pauses wait on the stop flag, so that stop() can end them early.
 */
#include "tracker/service/server.hpp"

#include "tracker/service/log_time.hpp"

#include <chrono>
#include <thread>

#include "tracker/dashboard/dashboard.hpp"
#include "tracker/service/log_sanitizer.hpp"
#include "tracker/transport/certificate_pair.hpp"
#include "tracker/transport/certificates.hpp"
#include "tracker/transport/https_server.hpp"
#include "tracker/transport/static_files.hpp"
#include "tracker/transport/wiping_allocator.hpp"
#include "tracker/transport/worker_pool.hpp"

#include <httplib.h>
#include <openssl/ssl.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <iostream>

namespace tracker {

namespace {

// Returns false in every case, so a caller can record the reason and give up in one statement; a
// null `error` just drops the reason.
bool fail(std::string* error, std::string why) {
    if (error != nullptr) {
        *error = std::move(why);
    }
    return false;
}

// "/tracker" and "/a/b/tracker" pass; "/tracker/", "/a//tracker" and "a/tracker" do not. The tail
// check comes first and refuses an empty path, so front() at the end has a character to read.
bool isValidBasePath(std::string_view path) {
    static constexpr std::string_view kTail = "/tracker";
    if (path.size() < kTail.size() || path.substr(path.size() - kTail.size()) != kTail) {
        return false;
    }
    for (char c : path) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '/' || c == '-' || c == '_' || c == '.';
        if (!ok) {
            return false;
        }
    }
    return path.front() == '/' && path.find("//") == std::string_view::npos;
}

// Whether `path` lies below `base` ("/tracker/initialize" below "/tracker").
bool isBelow(std::string_view path, std::string_view base) {
    // The '/' is required so that "/trackerx" does not count as below "/tracker". The base itself
    // is not below either, and the size check keeps the index in range.
    return path.size() > base.size() && path.substr(0, base.size()) == base && path[base.size()] == '/';
}

// Gives -1 for a request without TLS, which abortConnection() and peerHungUp() take as nothing to
// do.
int socketOf(const httplib::Request& req) { return req.ssl != nullptr ? SSL_get_fd(req.ssl) : -1; }

// Cuts the connection: nothing more goes out, and the final close sends a reset.
void abortConnection(int fd) {
    if (fd < 0) {
        return;
    }
    const linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::shutdown(fd, SHUT_RDWR);
}

// A client waiting for its answer sends nothing; a hang-up shows as RDHUP/HUP/ERR.
bool peerHungUp(int fd) {
    if (fd < 0) {
        return false;
    }
    // The zero timeout makes this a look, not a wait. POLLIN alone is no hang-up: it only says
    // that there is something to read.
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// Writes to a cut connection must fail with EPIPE instead of killing the process.
void ignoreSigpipe() {
    struct sigaction current {};
    // Replaces only the default action; a handler the process has installed itself stays.
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, nullptr);
    }
}

// Lists only the parts that are set: a 200 ms delay with status 503 gives "fault delay=200ms
// status=503". For a body it says that there is one, not what it holds.
std::string describe(const Fault& fault) {
    std::string text = "fault";
    if (fault.delay.count() > 0) {
        text += " delay=" + std::to_string(fault.delay.count()) + "ms";
    }
    if (fault.closeWithoutAnswer) {
        text += " close";
    }
    if (fault.status) {
        text += " status=" + std::to_string(*fault.status);
    }
    if (fault.body) {
        text += " body";
    }
    if (fault.bodyBytes) {
        text += " bodyBytes=" + std::to_string(*fault.bodyBytes);
    }
    if (fault.dripBytesPerSecond > 0) {
        text += " drip=" + std::to_string(fault.dripBytesPerSecond) + "B/s";
    }
    if (fault.resetAfterBytes) {
        text += " resetAfter=" + std::to_string(*fault.resetAfterBytes);
    }
    return text;
}

}  // namespace

// Members are built in the order the class declares them, whatever the order here. _handler copies
// from `options` and so must be declared before _options, which moves it away; _guard and
// _logLimiter read _options and must come after it.
Server::Server(TrackerConfig config, Store& store, ServerOptions options)
    : _handler(std::move(config), store, options.clock, options.rates),
      _options(std::move(options)),
      _guard({_options.maxConnectionsPerAddress, std::chrono::milliseconds(1000)}),
      _logLimiter(_options.logLinesPerSecond, [this](std::string_view line) { write(line); }) {
    _handler.setLiveSettings(_options.dashboard);
    if (_options.dashboard != nullptr) {
        // Both callbacks capture this server, so the dashboard must not call them after the server
        // is destroyed.
        _options.dashboard->setLog([this](std::string_view line) { log("dashboard login", line); });
        _options.dashboard->setRateRefusals(
            [this](std::int32_t gameId) { return _handler.refusedOverRate(gameId); });
    }
}

Server::~Server() { stop(); }

bool Server::start(std::string* error) {
    if (_http) {
        return fail(error, "already running");
    }
    if (!isValidBasePath(_options.basePath)) {
        return fail(error, "base path must be like /tracker or /a/b/tracker");
    }
    for (const std::string& origin : _options.allowedOrigins) {
        if (const auto problem = originProblem(origin)) {
            return fail(error, "allowed origin " + escapeForLog(origin) + ": " + *problem);
        }
    }
    _cors = CorsOrigins(_options.allowedOrigins);
    if (!_options.webRoot.empty() && !(_site = StaticFiles::open(_options.webRoot, error))) {
        return false;
    }
    std::filesystem::path certificateFile;
    std::filesystem::path keyFile;
    // One of the two files is enough to get here, so half a pair is refused instead of being
    // quietly replaced by a development certificate.
    if (servesOwnCertificate()) {
        if (_options.certFile.empty() || _options.keyFile.empty()) {
            return fail(error, "a certificate file needs its key file, and a key file its certificate");
        }
        if (!checkCertificatePair(_options.certFile, _options.keyFile, error)) {
            return false;
        }
        certificateFile = _options.certFile;
        keyFile = _options.keyFile;
    } else {
        if (_options.certDir.empty()) {
            return fail(error, "no certificate directory");
        }
        if (!ensureDevCertificates(_options.certDir, error)) {
            return false;
        }
        const CertificatePaths certs = CertificatePaths::in(_options.certDir);
        certificateFile = certs.serverCertificate;
        keyFile = certs.serverKey;
    }
    ignoreSigpipe();
    RequestLimits limits;
    // Room for chunk framing around the largest body; the decoded body is held to
    // maxBodyBytes below.
    limits.wireBodyBytes = 2 * _options.maxBodyBytes + 64 * 1024;
    limits.deadline = _options.requestDeadline;
    limits.writeTimeout = _options.answerDeadline;
    Admission::Limits admission;
    admission.firstByte = _options.firstByteDeadline;
    auto http = std::make_unique<HttpsServer>(
        certificateFile.c_str(), keyFile.c_str(), _guard, limits, admission,
        [this](std::string_view key, std::string_view line) { log(key, line); });
    if (!http->is_valid()) {
        return fail(error, "cannot load " + certificateFile.string() + " and " + keyFile.string());
    }
    // A long answer (a file) goes out in several writes; with Nagle each piece after the
    // first would wait for the client's delayed ACK (about 40 ms).
    http->set_tcp_nodelay(true);
    http->set_keep_alive_timeout(_options.keepAliveSeconds);
    http->set_keep_alive_max_count(_options.keepAliveMaxRequests);
    http->set_payload_max_length(_options.maxBodyBytes);
    // Read and write timeouts are the TlsStream's (RequestLimits), not httplib's.
    // When every worker is busy, an idle or slow connection gives way to the one waiting.
    http->new_task_queue = [this] {
        // httplib takes ownership of the queue it gets, hence the bare new. The callback uses
        // _guard, which has to outlive the pool.
        return new WorkerPool(_options.maxConnections,
                              [this](std::size_t waiting) { _guard.relieve(waiting); });
    };
    // cpp-httplib's default sets SO_REUSEPORT, which lets a second tracker bind a port in use
    // and take half of its connections to another database. SO_REUSEADDR only allows a
    // restart while the old connections linger in TIME_WAIT.
    http->set_socket_options([](int fd) {
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    if (_options.dashboard != nullptr) {
        _options.dashboard->mount(*http);  // before the catch-all below
    }
    if (_site) {
        _site->mount(*http, [this](const httplib::Request& req, const httplib::Response& res) {
            logSiteAnswer(req, res);
        });
    }
    // The body is taken through a content reader: httplib's own reading refuses every
    // urlencoded body over 8 KiB (a limit compiled into the library), far below
    // maxBodyBytes, and a client could never send a long device text or a long
    // backlog of progress. httplib checks maxBodyBytes only against a Content-Length, so
    // the reader holds every body to it (chunked, compressed or without a length) and
    // stops reading at the first byte over.
    http->Post(".*", [this](const httplib::Request& req, httplib::Response& res,
                            const httplib::ContentReader& reader) {
        // Done before the body is read, so that the early 400 and 413 answers get it too, not only
        // those from serve().
        _cors.allowReading(req, res);
        TlsStream* stream = TlsStream::of(req.ssl);
        WipedString body;  // holds the secret key; cleared whenever it grows or goes
        // Reserving ahead saves regrowing, and with it copies of the body. The length is only the
        // client's claim, so maxBodyBytes caps what it can make the server allocate.
        body.reserve(std::min<std::size_t>(req.get_header_value<std::uint64_t>("Content-Length"),
                                           _options.maxBodyBytes));
        bool tooLarge = false;
        const bool read = reader([&](const char* data, std::size_t length) {
            // The subtraction cannot wrap, as `body` never exceeds the maximum, while adding the
            // two sizes could. With a maximum of 100 and 90 bytes held, a piece of 10 fits and one
            // of 11 ends the reading.
            if (length > _options.maxBodyBytes - body.size()) {
                tooLarge = true;
                return false;
            }
            body.append(data, length);
            return true;
        });
        // A body can be found too large in three places: by the reader above, by httplib from the
        // Content-Length (413), or by the stream's own budget.
        tooLarge = tooLarge || res.status == 413 || (stream != nullptr && stream->overBudget());
        if (!read || tooLarge) {
            // An error status that is already set, such as 408, is kept; anything below 400
            // becomes 400.
            res.status = tooLarge ? 413 : std::max(res.status, 400);
            if (stream != nullptr) {
                stream->abandonBody();
            }
            // The rest of the body may still arrive on this connection and would be taken for the
            // next request, so the connection cannot be reused.
            res.set_header("Connection", "close");
            // serve() is not reached on this path, so the hit is counted here.
            countHit(endpointOf(req.path));
            log("unread|" + std::to_string(res.status),
                "POST " + escapeForLog(req.path) + " -> " + std::to_string(res.status) +
                    (tooLarge ? " (body over " + std::to_string(_options.maxBodyBytes) + " bytes, not read)"
                              : " (body not read)"));
            return;
        }
        if (stream != nullptr) {
            // The counterpart of abandonBody(): a POST with a stream makes one of these two calls,
            // never both.
            stream->bodyRead();
        }
        serve(req, body, res);
    });
    // In this regex syntax '.' does not match a line break but [\s\S] does, so a path that
    // contains one gets here as well.
    http->Options(R"([\s\S]*)",
                  [this](const httplib::Request& req, httplib::Response& res) { answerPreflight(req, res); });

    {
        std::lock_guard lock(_stopMutex);
        // An earlier stop() leaves the flag set; without this reset, every fault delay after a
        // restart would end at once as a shutdown.
        _stopRequested = false;
    }
    _guard.reopen();
    int port = _options.port;
    // Port 0 asks the system for a free port, returned by bind_to_any_port() or -1 on failure. A
    // fixed port that cannot be bound is set to -1 too, so one check covers both.
    if (port == 0) {
        port = http->bind_to_any_port(_options.host);
    } else if (!http->bind_to_port(_options.host, port)) {
        port = -1;
    }
    if (port <= 0 || !http->widenListenBacklog()) {
        return fail(error, "cannot listen on " + _options.host + ":" + std::to_string(_options.port));
    }
    _port = port;
    // Stored only after the last step that can fail. A failed start leaves _http empty, so
    // running() stays false, stop() has nothing to do and start() can be called again.
    _http = std::move(http);
    // The thread holds a plain pointer, valid because stop() joins the thread before it destroys
    // the server.
    _thread = std::thread([server = _http.get()] { server->serve(); });
    // A stop() that lands before the listening loop has started would be lost and the
    // join would hang: come back only once the server really runs.
    while (!_http->serving() && _thread.joinable()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The order matters: wake the workers that are pausing, close the guard, halt the server, join its
// thread, and only then destroy it. A worker left in a long fault delay could hold up the join.
// Calling this without a running server, or twice in a row, does nothing the second time.
void Server::stop() {
    if (!_http) {
        return;
    }
    {
        std::lock_guard lock(_stopMutex);
        // Set under the mutex that waiters hold while they test the flag; otherwise the
        // notification could fall between a waiter's test and its sleep and be lost.
        _stopRequested = true;
    }
    _stopping.notify_all();
    _guard.close();
    _http->halt();
    if (_thread.joinable()) {
        _thread.join();
    }
    _http.reset();
    // Comes last, when no request can add to the counts any more.
    _logLimiter.flush();
}

bool Server::running() const { return _http && _http->serving(); }

std::string Server::baseUrl() const {
    const bool ipv6 = _options.host.find(':') != std::string::npos;
    const std::string host = ipv6 ? "[" + _options.host + "]" : _options.host;
    return "https://" + host + ":" + std::to_string(_port) + _options.basePath;
}

bool Server::servesOwnCertificate() const { return !_options.certFile.empty() || !_options.keyFile.empty(); }

// Empty when the certificate came from the options: only the development certificates have a CA
// file that the server knows.
std::filesystem::path Server::caFile() const {
    return servesOwnCertificate() ? std::filesystem::path()
                                  : CertificatePaths::in(_options.certDir).caCertificate;
}

std::uint64_t Server::hits(std::string_view endpoint) const {
    std::lock_guard lock(_hitsMutex);
    const auto it = _hits.find(endpoint);
    return it == _hits.end() ? 0 : it->second;
}

// Compares with the running total, not with hits made during the wait: after 3 hits, waiting for 3
// returns true at once. Returns false when the timeout passes first.
bool Server::waitForHits(std::string_view endpoint, std::uint64_t count,
                         std::chrono::milliseconds timeout) const {
    std::unique_lock lock(_hitsMutex);
    return _hitsChanged.wait_for(lock, timeout, [&] {
        const auto it = _hits.find(endpoint);
        return it != _hits.end() && it->second >= count;
    });
}

// "/tracker/initialize" gives "/initialize"; an unknown name or a path outside the base gives
// kOtherEndpoint. Since clients choose the paths, this keeps the hit table and the log limiter's
// keys to a fixed set.
std::string Server::endpointOf(std::string_view path) const {
    const std::string_view endpoint =
        isBelow(path, _options.basePath) ? path.substr(_options.basePath.size()) : std::string_view{};
    return std::string(RequestHandler::isEndpoint(endpoint) ? endpoint : kOtherEndpoint);
}

void Server::countHit(const std::string& endpoint) {
    {
        std::lock_guard lock(_hitsMutex);
        ++_hits[endpoint];
    }
    // Notified after the lock is released, so a woken waiter does not run straight into a held
    // mutex.
    _hitsChanged.notify_all();
}

void Server::log(std::string_view key, std::string_view line) { _logLimiter.write(key, line); }

void Server::answerPreflight(const httplib::Request& req, httplib::Response& res) {
    // Paths outside the base get a bare 404, with no CORS answer and no log line.
    if (!isBelow(req.path, _options.basePath)) {
        res.status = 404;
        return;
    }
    _cors.answerPreflight(req, res);
    const std::string origin =
        req.has_header("Origin") ? escapeForLog(req.get_header_value("Origin")) : "none";
    log("preflight|" + std::to_string(res.status),
        "OPTIONS " + escapeForLog(req.path) + " from " + origin + " -> " + std::to_string(res.status));
}

void Server::logSiteAnswer(const httplib::Request& req, const httplib::Response& res) {
    log("site|" + std::to_string(res.status),
        escapeForLog(req.method, 16) + " " + escapeForLog(req.path) + " -> " + std::to_string(res.status));
}

// Passes the outcome to _storageHealth, which returns a line only when there is a change to
// report. TryAgain with status 500 counts as a failure and Ok as a success; other refusals, such
// as a wrong key, are no evidence about the store and are ignored.
void Server::noteStorage(const Answer& answer) {
    using namespace std::chrono;
    const std::int64_t now =
        _options.clock ? _options.clock()
                       : duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    std::optional<std::string> change;
    if (answer.code == ReturnCode::TryAgain && answer.httpStatus == 500) {
        change = _storageHealth.failed(now, _handler.storageFailure());
    } else if (answer.code == ReturnCode::Ok) {
        change = _storageHealth.stored(now);
    }
    if (change) {
        write(*change);  // once per outage and once at its end: never left out
    }
}

// The mutex keeps lines whole and calls the log function for one line at a time. The limiter calls
// this with its own mutex held as well, so the log function must not log through this server
// again: it would deadlock.
void Server::write(std::string_view line) const {
    const std::string timed = timedLine(line);
    std::lock_guard lock(_logMutex);
    if (_options.log) {
        _options.log(timed);
    } else {
        std::cerr << timed << '\n';
    }
}

// True once the whole duration has passed, false as soon as a stop is requested, also when that
// happened before the call.
bool Server::waitUnlessStopping(std::chrono::milliseconds duration) {
    std::unique_lock lock(_stopMutex);
    return !_stopping.wait_for(lock, duration, [this] { return _stopRequested; });
}

// Runs in a fixed order: count, fault delay, fault close, handler, answer, log, send. Every early
// return lies before the handler call, which is why those log lines can say "not stored".
void Server::serve(const httplib::Request& req, std::string_view body, httplib::Response& res) {
    const std::string bucket = endpointOf(req.path);
    const bool known = bucket != kOtherEndpoint;
    // Counted before any delay and before the handler runs, so waitForHits() can return while this
    // request is still unanswered and not yet stored.
    countHit(bucket);
    // The handler gets a known endpoint or "other", which it refuses as unknown; the path
    // of any other is outside text and goes to the log escaped and cut short. Faults for
    // every endpoint still apply to it.
    const std::string& endpoint = bucket;
    std::string line = "POST " + (known ? _options.basePath + bucket : escapeForLog(req.path));
    const int fd = socketOf(req);

    const std::optional<Fault> fault = _faults.take(endpoint);
    if (fault) {
        line += " [" + describe(*fault) + "]";
        if (fault->delay.count() > 0 && !waitUnlessStopping(fault->delay)) {
            abortConnection(fd);
            log(bucket + "|shutdown", line + " -> cut short by shutdown");
            return;
        }
        if (fault->closeWithoutAnswer) {
            abortConnection(fd);
            log(bucket + "|close", line + " -> closed without answer, not stored");
            return;
        }
    }

    Answer answer;
    bool handled = false;
    if (!fault || !fault->replacesAnswer()) {
        // The client may have given up during the delay. Looking before handle() keeps a request
        // from being stored when nobody is left to get its answer.
        if (fault && fault->delay.count() > 0 && peerHungUp(fd)) {
            abortConnection(fd);
            log(bucket + "|hungup", line + " -> client hung up during the delay, not stored");
            return;
        }
        std::optional<std::string> key;
        // A missing header stays nullopt, while an empty one is passed on as an empty key, so the
        // handler can tell the two apart.
        if (req.has_header("Idempotency-Key")) {
            key = req.get_header_value("Idempotency-Key");
        }
        answer = _handler.handle(endpoint, req.get_header_value("Content-Type"), body, key);
        handled = true;
    }
    // Status and body are chosen separately: the fault's value if it has one, else the handler's,
    // else 200 and an empty body. A fault with only a status therefore leaves the body to the next
    // line's rule.
    const int status = fault && fault->status ? *fault->status : (handled ? answer.httpStatus : 200);
    std::string answerBody = fault && fault->body ? *fault->body : (handled ? answer.body : "");
    // Only lengthens: with bodyBytes 100 a 40-byte answer gets 60 blanks, and a 150-byte answer
    // stays as it is.
    if (fault && fault->bodyBytes && answerBody.size() < *fault->bodyBytes) {
        answerBody.append(*fault->bodyBytes - answerBody.size(), ' ');  // blanks keep JSON valid
    }

    line += " -> " + std::to_string(status);
    if (handled) {
        noteStorage(answer);
        line += " code=" + std::to_string(toInt(answer.code));
        if (answer.gameId) {
            line += " game=" + std::to_string(*answer.gameId);
        }
        if (answer.playerId) {
            line += " player=" + std::to_string(*answer.playerId);
        }
        if (!answer.reason.empty()) {
            line += " (" + answer.reason + ")";
        }
    } else {
        line += " replaced by the fault, not stored";
    }
    // `status` is what the client gets, so an accepted request whose status a fault changed goes
    // through the limiter instead.
    if (handled && status == 200 && answer.code == ReturnCode::Ok) {
        write(line);  // accepted, so sent with the key: the tracker's record, never cut short
    } else {
        // The key is made of endpoint, status and code, such as "/initialize|200|3", never of the
        // path or the player, so one kind of refusal shares one limit.
        log(bucket + "|" + std::to_string(status) + "|" +
                (handled ? std::to_string(toInt(answer.code)) : "fault"),
            line);
    }

    res.status = status;
    const bool slow = fault && fault->dripBytesPerSecond > 0;
    const bool cut = fault && fault->resetAfterBytes;
    if (!slow && !cut) {
        res.set_content(answerBody, "application/json");
        return;
    }
    if (answerBody.empty()) {
        abortConnection(fd);  // nothing to cut in the middle of
        return;
    }
    // A cut holds back at least one byte, so the client never has the whole body before the reset:
    // of 100 bytes, resetAfterBytes 500 still sends only 99. The check for an empty body above
    // keeps the subtraction from wrapping.
    const std::size_t limit =
        cut ? std::min(*fault->resetAfterBytes, answerBody.size() - 1) : answerBody.size();
    // `fault` is set here, because without one both `slow` and `cut` are false and the function
    // has returned.
    const std::size_t rate = fault->dripBytesPerSecond;
    // The provider runs after serve() has returned, so it shares ownership of the body and copies
    // the other values; a reference to a local would dangle.
    auto shared = std::make_shared<const std::string>(std::move(answerBody));
    // Announces the full size even when a cut will send less, so the client can tell that the
    // answer broke off.
    res.set_content_provider(
        shared->size(), "application/json",
        [this, shared, limit, rate, cut, fd](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            // Reached for a cut: with a drip alone the limit is the full size, and httplib asks
            // for nothing beyond that.
            if (offset >= limit) {
                if (cut) {
                    abortConnection(fd);
                }
                return false;
            }
            std::size_t chunk = limit - offset;
            if (rate > 0) {
                // Aims at twenty pieces a second: at 1000 B/s, 50 bytes and then a pause of 50 ms.
                // Below 20 B/s the division gives 0, so single bytes go out: at 4 B/s, one every
                // 250 ms.
                chunk = std::min(chunk, std::max<std::size_t>(1, rate / 20));
            }
            sink.write(shared->data() + offset, chunk);
            if (rate > 0) {
                const auto pause = std::chrono::milliseconds(chunk * 1000 / rate);
                // A stop during the pause ends the answer unfinished, so a slow drip does not hold
                // up the shutdown.
                if (!waitUnlessStopping(pause)) {
                    return false;
                }
            }
            return true;
        });
}

}  // namespace tracker
