/*
 * Checks that an operator's own certificate and key are accepted when they load and belong
 * together, and are refused with a reason otherwise. The fixture writes good, mismatched,
 * encrypted and broken PEM files, all derived from one test CA. The first test passes them
 * straight to checkCertificatePair; the others pass them to a Server through its options. The
 * server tests also watch the "certs" directory, which must stay absent: a given pair, even a
 * wrong one, must not lead to development certificates being made.
 */
#include "tracker/transport/certificate_pair.hpp"

#include "tracker/service/server.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/tls_server.hpp"
#include "tests/tracker/test_support.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <string>

namespace tracker {
namespace {

using namespace std::chrono_literals;

// The key in `keyPem` again, encrypted with a passphrase.
std::string encrypted(const std::string& keyPem) {
    // The BIO reads straight from keyPem's memory without copying it, so it is freed while the
    // string is still alive.
    BIO* in = BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
    BIO_free(in);
    BIO* out = BIO_new(BIO_s_mem());
    char passphrase[] = "passphrase";
    // With no callback, OpenSSL takes the last argument as a NUL-terminated passphrase. It is a
    // void*, hence the non-const array.
    PEM_write_bio_PrivateKey(out, key, EVP_aes_256_cbc(), nullptr, 0, nullptr, passphrase);
    EVP_PKEY_free(key);
    char* data = nullptr;
    const long size = BIO_get_mem_data(out, &data);
    // `data` points into the BIO's own buffer, so the text must be copied before BIO_free.
    std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(out);
    return pem;
}

class CertificatePairTest : public ::testing::Test {
protected:
    CertificatePairTest()
        : _ca("Operator CA"),
          _server(_ca.issueServer("tracker", testsupport::kLoopbackNames)),
          _other(_ca.issueServer("other", testsupport::kLoopbackNames)) {
        _dir.write("ca.pem", _ca.certPem());
        _dir.write("server.pem", _server.certPem);
        _dir.write("server.key", _server.keyPem);
        // The server's own certificate comes first and its issuer after it, the order in which
        // OpenSSL loads a chain file.
        _dir.write("chain.pem", _server.certPem + _ca.certPem());
        _dir.write("other.key", _other.keyPem);
        _dir.write("encrypted.key", encrypted(_server.keyPem));
        _dir.write("garbage.pem", "not a certificate\n");
    }
    std::filesystem::path path(const char* name) const { return _dir.path() / name; }

    testsupport::TempDir _dir;
    // Members are initialized in this order, and both certificates are issued by _ca, so it must
    // stay above them.
    testsupport::TestCa _ca;
    testsupport::CertificateAndKey _server;
    testsupport::CertificateAndKey _other;
};

TEST_F(CertificatePairTest, APairMustLoadAndBelongTogether) {
    struct Case {
        const char* chain;
        const char* key;
        const char* reasonNames;  // nullptr: the pair is good
    };
    // The encrypted key is the right one for server.pem and is still refused. In the mismatched
    // pair the error names the key file, and "server.key" as a chain fails because it holds no
    // certificate.
    const Case cases[] = {
        {"server.pem", "server.key", nullptr},        {"chain.pem", "server.key", nullptr},
        {"server.pem", "other.key", "other.key"},     {"server.pem", "encrypted.key", "encrypted.key"},
        {"server.pem", "garbage.pem", "garbage.pem"}, {"garbage.pem", "server.key", "garbage.pem"},
        {"server.key", "server.key", "server.key"},   {"missing.pem", "server.key", "missing.pem"},
        {"server.pem", "missing.key", "missing.key"},
    };
    for (const Case& c : cases) {
        std::string error;
        const bool good = checkCertificatePair(path(c.chain), path(c.key), &error);
        EXPECT_EQ(good, c.reasonNames == nullptr) << c.chain << " + " << c.key;
        if (c.reasonNames != nullptr) {
            EXPECT_NE(error.find(c.reasonNames), std::string::npos)
                << c.chain << " + " << c.key << ": " << error;
        }
    }
}

TEST_F(CertificatePairTest, TheServerServesTheGivenCertificateInsteadOfTheDevelopmentCa) {
    std::string error;
    auto store = Store::open(path("data"), Store::Mode::ReadWrite, &error);
    ASSERT_NE(store, nullptr) << error;
    ServerOptions options;
    // Set although a pair is given, so that the check after start() can show the directory was
    // left unmade.
    options.certDir = path("certs");
    options.certFile = path("chain.pem");
    options.keyFile = path("server.key");
    options.log = [](std::string_view) {};
    Server server(test::testConfig(), *store, options);
    ASSERT_TRUE(server.start(&error)) << error;
    // With an operator's pair there is no development CA to point clients to, so the path is
    // empty.
    EXPECT_TRUE(server.caFile().empty());
    EXPECT_FALSE(std::filesystem::exists(path("certs")));

    httplib::SSLClient client("127.0.0.1", server.port());
    // Trusting the test CA and connecting by loopback address makes this a full check: a server
    // presenting a certificate from another CA would fail the handshake, and Post would return no
    // response.
    client.set_ca_cert_path(path("ca.pem").string());
    client.enable_server_certificate_verification(true);
    client.set_read_timeout(10s);
    const auto res =
        client.Post("/tracker/initialize", test::encodeForm(test::initializeFields("device-own-cert")),
                    "application/x-www-form-urlencoded");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
}

TEST_F(CertificatePairTest, TheServerRefusesHalfAPairOrAWrongOne) {
    std::string error;
    auto store = Store::open(path("data"), Store::Mode::ReadWrite, &error);
    ASSERT_NE(store, nullptr) << error;
    // An empty name stands for an option left unset. The first two cases give half a pair, the
    // third two files that load but do not match.
    const std::pair<const char*, const char*> cases[] = {
        {"server.pem", ""}, {"", "server.key"}, {"server.pem", "other.key"}};
    for (const auto& [certificate, key] : cases) {
        ServerOptions options;
        options.certDir = path("certs");
        // An empty name must become an empty path here, since path("") would give the temporary
        // directory itself and the option would count as set.
        options.certFile = *certificate ? path(certificate) : std::filesystem::path();
        options.keyFile = *key ? path(key) : std::filesystem::path();
        options.log = [](std::string_view) {};
        Server server(test::testConfig(), *store, options);
        EXPECT_FALSE(server.start(&error)) << certificate << " + " << key;
        EXPECT_FALSE(error.empty());
        // Half a pair is an error, not a reason to fall back to generated certificates.
        EXPECT_FALSE(std::filesystem::exists(path("certs"))) << certificate << " + " << key;
    }
}

}  // namespace
}  // namespace tracker
