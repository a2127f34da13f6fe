#pragma once
// The engine's HTTP(S) transport: one libcurl multi handle moved along by poll(),
// which the frame loop calls once per frame and which never blocks.

#include <cstddef>
#include <string>
#include <vector>

struct x509_store_st;  // OpenSSL's X509_STORE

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

    // Reads and parses the trusted CAs once, here: every connection after that
    // takes them as they are instead of parsing the whole bundle again, which
    // would cost tens of milliseconds of the frame that opens the connection.
    explicit HttpClient(HttpSettings settings = {});
    // Requests still on the wire end as a ConnectionError "Request aborted".
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Moves every transfer along without waiting and completes the finished ones.
    void poll();
    std::size_t inFlight() const { return _inFlight.size(); }
    const HttpSettings& settings() const { return _settings; }

private:
    friend class HttpRequest;
    // Empty when libcurl's own default trust is used.
    const std::string& caBundle() const { return _caBundle; }
    // The parsed trust (the system bundle, plus the extra CAs); null when it could not be
    // built, and then each connection reads caBundle() or libcurl's default itself.
    x509_store_st* trustStore() const { return _trustStore; }
    bool start(HttpRequest& request);
    void detach(HttpRequest& request);

    HttpSettings _settings;
    std::string _caBundle;
    x509_store_st* _trustStore = nullptr;
    void* _multi = nullptr;  // CURLM*
    std::vector<HttpRequest*> _inFlight;
};

}  // namespace platform
