/*
 * Makes development certificate sets on disk and examines them with OpenSSL the way a connecting
 * client would. checkSet() holds the demands on a good set: it reads the files back through
 * readCertificate() and tries addresses and names with verifies(). The generator in the library
 * and the shell script both go through it, so the two are held to the same rules. The remaining
 * tests cover separation between sets and the refusal to overwrite or complete existing files.
 */
#include "tracker/transport/certificates.hpp"

#include "tests/tracker/test_support.hpp"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include "tests/support/temp_dir.hpp"

namespace tracker {
namespace {

struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};
using CertPtr = std::unique_ptr<X509, X509Free>;

// Gives null both when the file cannot be opened and when it holds no readable certificate, so
// callers have one case to check. The returned pointer owns the certificate.
CertPtr readCertificate(const std::filesystem::path& path) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        return nullptr;
    }
    CertPtr cert(PEM_read_X509(file, nullptr, nullptr, nullptr));
    std::fclose(file);
    return cert;
}

// Verifies `server` against `ca` for the given IP or host name, as a TLS client would.
bool verifies(X509* ca, X509* server, const char* ip, const char* host) {
    X509_STORE* store = X509_STORE_new();
    // The store takes its own reference, so the caller still owns `ca` after the store is freed.
    X509_STORE_add_cert(store, ca);
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    X509_STORE_CTX_init(ctx, store, server, nullptr);
    // The parameters belong to the context and are borrowed here. They are set after the init
    // call, which resets them, and before the verification that uses them.
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx);
    // Without a purpose, a certificate not meant for TLS servers could pass as well.
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    if (ip != nullptr) {
        X509_VERIFY_PARAM_set1_ip_asc(param, ip);
    }
    if (host != nullptr) {
        // Length 0 tells OpenSSL to measure the NUL-terminated name itself.
        X509_VERIFY_PARAM_set1_host(param, host, 0);
    }
    // The call gives 1 for success, 0 for a failed check and can be negative on an error, so a
    // plain truth test would take an error for success.
    const bool ok = X509_verify_cert(ctx) == 1;
    X509_STORE_CTX_free(ctx);
    X509_STORE_free(store);
    return ok;
}

// An ASSERT here leaves this helper but not the test that called it.
void checkSet(const std::filesystem::path& dir) {
    const CertificatePaths paths = CertificatePaths::in(dir);
    ASSERT_TRUE(paths.allExist());
    const CertPtr ca = readCertificate(paths.caCertificate);
    const CertPtr server = readCertificate(paths.serverCertificate);
    ASSERT_TRUE(ca && server);
    EXPECT_TRUE(verifies(ca.get(), server.get(), "127.0.0.1", nullptr));
    EXPECT_TRUE(verifies(ca.get(), server.get(), "::1", nullptr));
    EXPECT_TRUE(verifies(ca.get(), server.get(), nullptr, "localhost"));
    EXPECT_FALSE(verifies(ca.get(), server.get(), "127.0.0.2", nullptr));
    EXPECT_FALSE(verifies(ca.get(), server.get(), nullptr, "example.com"));
    // OpenSSL answers 1 for a version 3 certificate marked as a CA and 0 for one that may not sign
    // others.
    EXPECT_EQ(X509_check_ca(ca.get()), 1);
    EXPECT_EQ(X509_check_ca(server.get()), 0);
    struct stat info {};
    ASSERT_EQ(::stat(paths.serverKey.c_str(), &info), 0);
    // The mask keeps the group and other bits: mode 0600 gives 0, while 0644 would give 044 and
    // fail.
    EXPECT_EQ(info.st_mode & 0077, 0u) << "the server key must not be readable by others";
}

TEST(DevCertificates, MakesACaAndAServerCertificateForLoopback) {
    testsupport::TempDir dir;
    std::string error;
    ASSERT_TRUE(makeDevCertificates(dir.path() / "certs", &error)) << error;
    checkSet(dir.path() / "certs");
    // Only the three files: the CA key is gone.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path() / "certs")) {
        ++files;
    }
    EXPECT_EQ(files, 3u);
}

TEST(DevCertificates, TwoSetsDoNotTrustEachOther) {
    testsupport::TempDir dir;
    ASSERT_TRUE(makeDevCertificates(dir.path() / "a"));
    ASSERT_TRUE(makeDevCertificates(dir.path() / "b"));
    const CertPtr caA = readCertificate(CertificatePaths::in(dir.path() / "a").caCertificate);
    const CertPtr serverB = readCertificate(CertificatePaths::in(dir.path() / "b").serverCertificate);
    // Server B is valid for this address under its own CA, so the refusal comes from the issuer
    // and not from the name.
    EXPECT_FALSE(verifies(caA.get(), serverB.get(), "127.0.0.1", nullptr));
}

TEST(DevCertificates, NeverReplacesFilesAndRefusesPartialSets) {
    testsupport::TempDir dir;
    ASSERT_TRUE(makeDevCertificates(dir.path()));
    // The unchanged write time shows later that neither the refused call nor the accepted one
    // rewrote the file.
    const auto before = std::filesystem::last_write_time(dir.path() / "ca.pem");
    std::string error;
    EXPECT_FALSE(makeDevCertificates(dir.path(), &error));
    EXPECT_NE(error.find("already exist"), std::string::npos);
    EXPECT_TRUE(ensureDevCertificates(dir.path()));  // a complete set is used as it is
    EXPECT_EQ(std::filesystem::last_write_time(dir.path() / "ca.pem"), before);

    // Leaves two of three files. A new key would not match the certificate still there, so the set
    // must be refused and not filled in.
    std::filesystem::remove(dir.path() / "server.key");
    EXPECT_FALSE(ensureDevCertificates(dir.path(), &error));
    EXPECT_NE(error.find("only part"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "server.key"));
}

TEST(DevCertificates, TheScriptMakesAnEquivalentSet) {
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no openssl command";
    }
    testsupport::TempDir dir;
    // Single quotes keep paths with spaces in one piece for the shell. The output is dropped, so
    // the exit status is the whole result.
    const std::string command = std::string("bash '") + SKYDIVE_SOURCE_DIR + "/scripts/make-dev-ca.sh' '" +
                                (dir.path() / "certs").string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    checkSet(dir.path() / "certs");
    // Runs the identical command again, now with the set in place.
    EXPECT_NE(std::system(command.c_str()), 0) << "the script must not replace a set";
}

}  // namespace
}  // namespace tracker
