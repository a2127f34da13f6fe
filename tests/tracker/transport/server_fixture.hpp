#pragma once
// A tracker server on a fresh store, started with the options a test chooses, and HTTPS
// clients that verify its certificate.

#include <gtest/gtest.h>
#include <httplib.h>

#include <signal.h>

#include <chrono>
#include <memory>
#include <string>

#include "tests/support/temp_dir.hpp"
#include "tests/tracker/test_support.hpp"
#include "tracker/service/server.hpp"

namespace tracker::test {

class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ::signal(SIGPIPE, SIG_IGN);
        std::string error;
        _store = Store::open(_dir.path() / "data", Store::Mode::ReadWrite, &error);
        ASSERT_NE(_store, nullptr) << error;
    }
    void start(ServerOptions options) {
        options.certDir = _dir.path() / "certs";
        options.log = _log.writer();
        _server = std::make_unique<Server>(testConfig(), *_store, options);
        std::string error;
        ASSERT_TRUE(_server->start(&error)) << error;
    }
    // `client` to the server, trusting its certificate only, 5 s to connect and to answer.
    void verify(httplib::SSLClient& client) const {
        using namespace std::chrono_literals;
        client.set_ca_cert_path(_server->caFile().string());
        client.enable_server_certificate_verification(true);
        client.set_connection_timeout(5s);
        client.set_read_timeout(5s);
    }

    testsupport::TempDir _dir;
    LogSink _log;
    std::unique_ptr<Store> _store;
    std::unique_ptr<Server> _server;
};

}  // namespace tracker::test
