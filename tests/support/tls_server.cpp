/*
 * Makes short-lived X.509 certificates in memory with OpenSSL and serves HTTPS on loopback with
 * them. A TestCa signs itself once when built, then issueServer() uses its key to sign new server
 * certificates, which come back as PEM text for the caller to write to files. TlsTestServer takes
 * the paths of such files; start() binds a port and then runs the accept loop on a thread, and
 * stop() ends and joins it. Certificate errors throw through fail(), while the server reports
 * trouble by returning false from start(). The port, and so url(), means something only after
 * start() has succeeded.
 */
#include "tests/support/tls_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>

namespace testsupport {
namespace {

// Throws, so callers go on without a null check; the smart pointers release what was already made.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("test certificates: " + what); }

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};
struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

PkeyPtr newKey() {
    PkeyPtr key(EVP_EC_gen("P-256"));
    if (!key) fail("key generation failed");
    return key;
}

// The memory BIO keeps ownership of the bytes, so they are copied out before the caller's BioPtr
// frees them.
std::string bioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string certToPem(X509* cert) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) fail("writing a certificate failed");
    return bioText(bio.get());
}

std::string keyToPem(EVP_PKEY* key) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        fail("writing a key failed");
    }
    return bioText(bio.get());
}

// The context tells OpenSSL where derived values come from: "hash" is computed from the key of
// cert, "keyid" is read from issuer. So cert needs its public key, and issuer its subject key
// identifier, before those are added.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (ext == nullptr) fail("bad extension " + value);
    // X509_add_ext stores a copy (-1 appends it), so ext is freed here whether or not that worked.
    const int ok = X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    if (ok != 1) fail("adding extension " + value + " failed");
}

// Subject, serial, validity and key; issuer and extensions are the caller's.
X509Ptr newCert(std::string_view commonName, EVP_PKEY* key) {
    X509Ptr cert(X509_new());
    if (!cert) fail("X509_new failed");
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) fail("no random serial");
    // With the top bit clear (0xFF becomes 0x7F) the serial encodes as a positive DER integer
    // without an extra leading byte.
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    // Writes into the serial the certificate already owns; only bn is left to free, on both paths.
    if (bn == nullptr || BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())) == nullptr) {
        BN_free(bn);
        fail("setting the serial failed");
    }
    BN_free(bn);
    // Starting an hour back tolerates clocks that differ a little; the whole window is 25 hours.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_NAME* name = X509_get_subject_name(cert.get());
    const std::string cn(commonName);
    // Length -1 makes OpenSSL look for the terminating zero, which a string_view need not have,
    // hence the copy in cn.
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()),
                               -1, -1, 0);
    X509_set_pubkey(cert.get(), key);
    return cert;
}

}  // namespace

struct TestCa::Impl {
    // Kept for the life of the CA, because issueServer() signs with it.
    PkeyPtr key;
    X509Ptr cert;
};

TestCa::TestCa(std::string_view commonName) : _impl(std::make_unique<Impl>()) {
    _impl->key = newKey();
    _impl->cert = newCert(commonName, _impl->key.get());
    X509* cert = _impl->cert.get();
    // Issuer equal to subject is what makes this a self-signed root.
    X509_set_issuer_name(cert, X509_get_subject_name(cert));
    addExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(cert, cert, NID_subject_key_identifier, "hash");
    // The signature covers the name and the extensions, so signing comes after all of them.
    // X509_sign returns the signature's size, 0 on failure.
    if (X509_sign(cert, _impl->key.get(), EVP_sha256()) == 0) fail("signing the CA failed");
    _certPem = certToPem(cert);
}

// Defined here because unique_ptr needs the complete Impl to delete it.
TestCa::~TestCa() = default;

CertificateAndKey TestCa::issueServer(std::string_view commonName,
                                      const std::vector<std::string>& altNames) const {
    PkeyPtr key = newKey();
    X509Ptr cert = newCert(commonName, key.get());
    X509* issuer = _impl->cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer));
    addExtension(cert.get(), issuer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), issuer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension(cert.get(), issuer, NID_ext_key_usage, "serverAuth");
    // Copies the subject key identifier that the constructor gave the CA; "always" makes a missing
    // one an error.
    addExtension(cert.get(), issuer, NID_authority_key_identifier, "keyid:always");
    std::string sans;
    for (const auto& name : altNames) sans += (sans.empty() ? "" : ",") + name;
    if (!sans.empty()) addExtension(cert.get(), issuer, NID_subject_alt_name, sans);
    // Signed with the CA's key, not the new one, which goes back to the caller as keyPem.
    if (X509_sign(cert.get(), _impl->key.get(), EVP_sha256()) == 0) fail("signing failed");
    return {certToPem(cert.get()), keyToPem(key.get())};
}

TlsTestServer::TlsTestServer(const std::filesystem::path& certFile, const std::filesystem::path& keyFile)
    : _server(certFile.c_str(), keyFile.c_str()) {
    // Idle keep-alive connections must not hold stop() up for long.
    _server.set_keep_alive_timeout(1);
}

// Destroying a std::thread that is still joinable would terminate the process.
TlsTestServer::~TlsTestServer() { stop(); }

bool TlsTestServer::start() {
    if (!_server.is_valid()) return false;
    // Binding before the thread starts means the port is known, and a failure seen, on the
    // caller's thread.
    _port = _server.bind_to_any_port("127.0.0.1");
    if (_port <= 0) return false;
    _thread = std::thread([this] { _server.listen_after_bind(); });
    // stop() only takes effect once the loop runs, so wait for it (a few ms at most).
    for (int i = 0; i < 5000 && !_server.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return _server.is_running();
}

void TlsTestServer::stop() {
    // Makes a second stop(), or one without a start(), do nothing.
    if (!_thread.joinable()) return;
    _server.stop();
    _thread.join();
}

std::string TlsTestServer::url(std::string_view path, std::string_view host) const {
    return "https://" + std::string(host) + ":" + std::to_string(_port) + std::string(path);
}

int unusedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system to choose; getsockname then reads the choice back into addr. If
    // either call fails, port stays -1.
    addr.sin_port = 0;
    socklen_t length = sizeof addr;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0) {
        port = ntohs(addr.sin_port);
    }
    ::close(fd);
    return port;
}

}  // namespace testsupport
