// What the tracker offers in a handshake: AEAD suites with forward secrecy, the common
// curves, and Strict-Transport-Security on its answers.
#include "tracker/service/server.hpp"

#include "tests/support/temp_dir.hpp"
#include "tests/tracker/test_support.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <ostream>
#include <string>

namespace tracker {
namespace {

struct Offer {
    const char* name;
    int version;          // TLS1_2_VERSION or TLS1_3_VERSION
    const char* ciphers;  // TLS 1.2 suites offered; nullptr for the library's
    const char* groups;   // in the client's order of preference
    int group;            // the key exchange's group, NID_undef when the handshake must fail
};

void PrintTo(const Offer& c, std::ostream* out) { *out << c.name; }

// Connects to 127.0.0.1:port offering only `offer`: the group the key exchange used, or
// NID_undef when the handshake failed.
int handshake(int port, const Offer& offer) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(context, offer.version);
    SSL_CTX_set_max_proto_version(context, offer.version);
    bool configured = SSL_CTX_set1_groups_list(context, offer.groups) == 1;
    if (offer.ciphers != nullptr) {
        configured = configured && SSL_CTX_set_cipher_list(context, offer.ciphers) == 1;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int group = NID_undef;
    if (configured && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        SSL* ssl = SSL_new(context);
        SSL_set_fd(ssl, fd);
        if (SSL_connect(ssl) == 1) {
            group = SSL_get_negotiated_group(ssl);
        }
        SSL_free(ssl);
    }
    ERR_clear_error();
    ::close(fd);
    SSL_CTX_free(context);
    EXPECT_TRUE(configured) << offer.name << ": the client could not be set up";
    return group;
}

class TlsSettingsTest : public ::testing::TestWithParam<Offer> {
protected:
    void SetUp() override {
        std::string error;
        _store = Store::open(_dir.path() / "data", Store::Mode::ReadWrite, &error);
        ASSERT_NE(_store, nullptr) << error;
        ServerOptions options;
        options.certDir = _dir.path() / "certs";
        _server = std::make_unique<Server>(test::testConfig(), *_store, options);
        ASSERT_TRUE(_server->start(&error)) << error;
    }

    testsupport::TempDir _dir;
    std::unique_ptr<Store> _store;
    std::unique_ptr<Server> _server;
};

TEST_P(TlsSettingsTest, OnlyAeadSuitesAndTheCommonCurvesAreAccepted) {
    EXPECT_EQ(handshake(_server->port(), GetParam()), GetParam().group);
}

INSTANTIATE_TEST_SUITE_P(
    Offers, TlsSettingsTest,
    // In TLS 1.2 the client's groups also bound its certificate's curve (P-256) and the
    // client's order decides, so P-256 comes last there.
    ::testing::Values(
        Offer{"Tls12AesGcm", TLS1_2_VERSION, "ECDHE-ECDSA-AES128-GCM-SHA256", "P-256", NID_X9_62_prime256v1},
        Offer{"Tls12Aes256Gcm", TLS1_2_VERSION, "ECDHE-ECDSA-AES256-GCM-SHA384", "P-256",
              NID_X9_62_prime256v1},
        Offer{"Tls12ChaCha", TLS1_2_VERSION, "ECDHE-ECDSA-CHACHA20-POLY1305", "P-256", NID_X9_62_prime256v1},
        Offer{"Tls12CbcSha", TLS1_2_VERSION, "ECDHE-ECDSA-AES128-SHA", "P-256", NID_undef},
        Offer{"Tls12Cbc256Sha", TLS1_2_VERSION, "ECDHE-ECDSA-AES256-SHA", "P-256", NID_undef},
        Offer{"Tls12CbcSha256", TLS1_2_VERSION, "ECDHE-ECDSA-AES128-SHA256", "P-256", NID_undef},
        Offer{"Tls12CbcSha384", TLS1_2_VERSION, "ECDHE-ECDSA-AES256-SHA384", "P-256", NID_undef},
        Offer{"Tls12X25519First", TLS1_2_VERSION, nullptr, "X25519:P-256", NID_X25519},
        Offer{"Tls12P384First", TLS1_2_VERSION, nullptr, "P-384:P-256", NID_secp384r1},
        Offer{"Tls12P521First", TLS1_2_VERSION, nullptr, "P-521:P-256", NID_X9_62_prime256v1},
        Offer{"Tls13X25519", TLS1_3_VERSION, nullptr, "X25519", NID_X25519},
        Offer{"Tls13P256", TLS1_3_VERSION, nullptr, "P-256", NID_X9_62_prime256v1},
        Offer{"Tls13P384", TLS1_3_VERSION, nullptr, "P-384", NID_secp384r1},
        Offer{"Tls13P521", TLS1_3_VERSION, nullptr, "P-521", NID_undef}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TlsSettingsTest, AnswersSayStrictTransportSecurity) {
    httplib::SSLClient client("127.0.0.1", _server->port());
    client.set_ca_cert_path(_server->caFile().string());
    client.enable_server_certificate_verification(true);
    for (const char* path : {"/tracker/dashboard", "/tracker/nothing-here"}) {
        const auto res = client.Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->get_header_value("Strict-Transport-Security"), "max-age=63072000") << path;
    }
}

}  // namespace
}  // namespace tracker
