#pragma once
// The engine's HTTP(S) transport: the back end's transfers moved along by poll(),
// which the frame loop calls once per frame and which never blocks.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class HttpRequest;

struct HttpSettings {
    // PEM file of CA certificates trusted on top of the system bundle (self-hosted
    // trackers, tests). Empty: the system bundle alone.
    std::string extraCaFile;
    // A response body larger than this ends the request with an error.
    std::size_t maxResponseBytes = 4 * 1024 * 1024;
};

class HttpClient {
public:
    static constexpr const char* kSystemCaBundle = "/etc/ssl/certs/ca-certificates.crt";

    // How many PEM certificates OpenSSL reads from the file; -1 when it cannot be read.
    static int certificatesInFile(const std::string& path);

    // Reads and parses the trusted CAs once, here: every connection after that
    // takes them as they are instead of parsing the whole bundle again, which
    // would cost tens of milliseconds of the frame that opens the connection.
    explicit HttpClient(HttpSettings settings = {});
    // Requests still on the wire end as a ConnectionError "Request aborted".
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Held while a caller waits to send a request again. The engine holds a virtual
    // clock to wall time while any hold lives, as it does while a request is on the
    // wire, so a resend waited out on that clock is never sooner than on the wall.
    class ResendHold {
    public:
        ResendHold() = default;
        explicit ResendHold(std::shared_ptr<std::size_t> count);
        ~ResendHold();
        ResendHold(ResendHold&& other) noexcept = default;
        ResendHold& operator=(ResendHold&& other) noexcept;
        ResendHold(const ResendHold&) = delete;
        ResendHold& operator=(const ResendHold&) = delete;

    private:
        void release();
        // Shared, so a hold that outlives its client is still safe to end.
        std::shared_ptr<std::size_t> _count;
    };
    ResendHold holdForResend();

    // Moves every transfer along without waiting and completes the finished ones.
    void poll();
    std::size_t inFlight() const { return _inFlight.size(); }
    std::size_t resendsAwaited() const { return *_resendHolds; }
    // A request on the wire, or one waiting to be sent again: the peer is being waited for.
    bool awaitingPeer() const { return !_inFlight.empty() || *_resendHolds > 0; }
    const HttpSettings& settings() const { return _settings; }

private:
    friend class HttpRequest;
    // Empty when the transport's own default trust is used.
    const std::string& caBundle() const { return _caBundle; }
    // The parsed trust (the system bundle, plus the extra CAs); null when it could not be
    // built, and then each connection reads caBundle() or the transport's default itself.
    void* trustStore() const { return _trustStore; }
    bool start(HttpRequest& request);
    void detach(HttpRequest& request);

    HttpSettings _settings;
    std::string _caBundle;
    void* _trustStore = nullptr;  // the back end's parsed trust
    void* _multi = nullptr;       // the back end's set of transfers
    std::vector<HttpRequest*> _inFlight;
    std::shared_ptr<std::size_t> _resendHolds = std::make_shared<std::size_t>(0);
};

}  // namespace platform
