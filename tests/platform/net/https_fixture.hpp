#pragma once
// A loopback HTTPS peer for the HttpClient tests: a throwaway CA, a server certificate
// for 127.0.0.1/localhost, and a TLS server whose handlers record what arrived.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/http_client.hpp"
#include "platform/net/http_request.hpp"
#include "tests/support/tls_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace platform::testing_net {

struct ReceivedRequest {
    std::string method;
    std::string path;
    std::string body;
    std::string contentLength;
    std::string contentType;
    bool hasTransferEncoding = false;
    bool hasExpect = false;
    httplib::Headers headers;
};

class HttpsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        caFile = dir.write("ca.pem", ca.certPem());
        server = startServer(ca.issueServer("127.0.0.1", testsupport::kLoopbackNames));
        ASSERT_NE(server, nullptr);
    }

    void TearDown() override {
        {
            std::lock_guard lock(_mutex);
            _released = true;
        }
        _gate.notify_all();
        servers.clear();
    }

    // A server with this fixture's handlers presenting the given certificate; owned by
    // the fixture so its slow handlers are released before it stops.
    testsupport::TlsTestServer* startServer(const testsupport::CertificateAndKey& cert) {
        const std::string stem = "server" + std::to_string(servers.size());
        const auto certFile = dir.write(stem + ".pem", cert.certPem);
        const auto keyFile = dir.write(stem + ".key", cert.keyPem);
        auto next = std::make_unique<testsupport::TlsTestServer>(certFile, keyFile);
        addHandlers(next->http());
        if (!next->start()) return nullptr;
        servers.push_back(std::move(next));
        return servers.back().get();
    }

    HttpSettings trustingTestCa() const {
        HttpSettings settings;
        settings.extraCaFile = caFile.string();
        return settings;
    }

    // Polls as the frame loop would, with short sleeps, until the request is done or
    // the limit passes. Records the longest single poll() call.
    bool pollUntilDone(HttpClient& client, const HttpRequest& request,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto start = std::chrono::steady_clock::now();
        while (!request.isDone()) {
            if (std::chrono::steady_clock::now() - start > limit) return false;
            const auto before = std::chrono::steady_clock::now();
            client.poll();
            longestPoll = std::max(longestPoll, std::chrono::steady_clock::now() - before);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    std::vector<ReceivedRequest> received() {
        std::lock_guard lock(_mutex);
        return _received;
    }

    int slowArrived() {
        std::lock_guard lock(_mutex);
        return _slowArrived;
    }

    testsupport::TempDir dir;
    testsupport::TestCa ca{"Skydive Test CA"};
    std::filesystem::path caFile;
    testsupport::TlsTestServer* server = nullptr;
    std::chrono::steady_clock::duration longestPoll{};

private:
    void record(const httplib::Request& req) { record(req, req.body); }
    void record(const httplib::Request& req, const std::string& body) {
        std::lock_guard lock(_mutex);
        _received.push_back({req.method, req.path, body, req.get_header_value("Content-Length"),
                             req.get_header_value("Content-Type"), req.has_header("Transfer-Encoding"),
                             req.has_header("Expect"), req.headers});
    }

    void addHandlers(httplib::Server& http) {
        // Answers with the body size. Reads the body itself: cpp-httplib refuses
        // url-encoded bodies over 8 KiB (413) when it parses them for the handler.
        http.Post("/echo", [this](const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& reader) {
            std::string body;
            reader([&body](const char* data, std::size_t size) {
                body.append(data, size);
                return true;
            });
            record(req, body);
            res.set_content("received " + std::to_string(body.size()), "text/plain");
        });
        http.Post(R"(/status/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = std::stoi(req.matches[1]);
            res.set_content("status body", "text/plain");
        });
        http.Post("/redirect", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_redirect("/echo", 302);
        });
        // Holds the answer until the test ends (or 10 s pass).
        http.Post("/slow", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(_mutex);
            ++_slowArrived;
            _gate.wait_for(lock, std::chrono::seconds(10), [this] { return _released; });
            res.set_content("late", "text/plain");
        });
        // "/big?bytes=N[&chunked=1]": N bytes, with Content-Length or chunked.
        http.Post("/big", [](const httplib::Request& req, httplib::Response& res) {
            const std::size_t bytes = std::stoul(req.get_param_value("bytes"));
            if (req.get_param_value("chunked") != "1") {
                res.set_content(std::string(bytes, 'x'), "text/plain");
                return;
            }
            res.set_chunked_content_provider(
                "text/plain", [bytes](std::size_t offset, httplib::DataSink& sink) {
                    const std::string piece(std::min<std::size_t>(bytes - offset, 64 * 1024), 'x');
                    if (!piece.empty() && !sink.write(piece.data(), piece.size())) return false;
                    if (offset + piece.size() >= bytes) sink.done();
                    return true;
                });
        });
    }

    std::mutex _mutex;
    std::condition_variable _gate;
    bool _released = false;
    int _slowArrived = 0;
    std::vector<ReceivedRequest> _received;

protected:
    // Last, so the servers stop before the state their handlers use goes away.
    std::vector<std::unique_ptr<testsupport::TlsTestServer>> servers;
};

}  // namespace platform::testing_net
