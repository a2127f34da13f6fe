#pragma once
// Test helpers for real HTTPS on loopback: throwaway certificate authorities and server
// certificates made with OpenSSL, written to a temporary directory, and a cpp-httplib
// TLS server on 127.0.0.1 with a port picked by the system.

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testsupport {

struct CertificateAndKey {
    std::string certPem;
    std::string keyPem;
};

// A self-signed CA (P-256 key) valid from an hour ago for a day.
class TestCa {
public:
    explicit TestCa(std::string_view commonName);
    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    const std::string& certPem() const { return _certPem; }
    // A server certificate signed by this CA. altNames in OpenSSL's form, e.g.
    // {"IP:127.0.0.1", "DNS:localhost"}.
    CertificateAndKey issueServer(std::string_view commonName,
                                  const std::vector<std::string>& altNames) const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    std::string _certPem;
};

// The names a loopback test server answers to.
inline const std::vector<std::string> kLoopbackNames = {"IP:127.0.0.1", "DNS:localhost"};

// An HTTPS server on 127.0.0.1 run on its own thread. Register handlers on http() before
// start(); the destructor stops the server and joins the thread (handlers that wait must
// be released first).
class TlsTestServer {
public:
    TlsTestServer(const std::filesystem::path& certFile, const std::filesystem::path& keyFile);
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    httplib::Server& http() { return _server; }
    // Binds 127.0.0.1 on a free port and starts serving; false if that failed.
    bool start();
    void stop();
    int port() const { return _port; }
    // "https://<host>:<port><path>"
    std::string url(std::string_view path, std::string_view host = "127.0.0.1") const;

private:
    httplib::SSLServer _server;
    std::thread _thread;
    int _port = -1;
};

// A loopback port with nothing listening on it (bound, then closed again).
int unusedLoopbackPort();

}  // namespace testsupport
