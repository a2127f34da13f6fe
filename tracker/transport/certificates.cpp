/*
 * Builds a self-signed CA and a localhost server certificate in memory with OpenSSL, then writes
 * both and the server's key as PEM files in one directory. Both certificates start in
 * makeCertificate, then get their issuer and extensions, and are signed last with the CA key. That
 * key lives only inside makeDevCertificates and is freed when it returns. A helper reports failure
 * as false or an empty value, which makeDevCertificates turns into a message for the caller.
 */
#include "tracker/transport/certificates.hpp"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace tracker {

CertificatePaths CertificatePaths::in(const std::filesystem::path& dir) {
    return {dir / "ca.pem", dir / "server.pem", dir / "server.key"};
}

bool CertificatePaths::allExist() const {
    // With an error_code, exists() does not throw: a path that cannot be examined counts as
    // missing.
    std::error_code ec;
    return std::filesystem::exists(caCertificate, ec) && std::filesystem::exists(serverCertificate, ec) &&
           std::filesystem::exists(serverKey, ec);
}

bool CertificatePaths::anyExists() const {
    std::error_code ec;
    return std::filesystem::exists(caCertificate, ec) || std::filesystem::exists(serverCertificate, ec) ||
           std::filesystem::exists(serverKey, ec);
}

namespace {

// One deleter for the OpenSSL types held by Owned; overload resolution picks the matching free
// function, so early returns release whatever was built.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

bool fail(std::string* error, std::string why) {
    if (error != nullptr) {
        *error = std::move(why);
    }
    return false;
}

Owned<EVP_PKEY> makeKey() { return Owned<EVP_PKEY>(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")); }

bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context says whose data the extension code reads: "hash" is computed from the public key
    // of cert, and "keyid" is taken from the subject key identifier of issuer. So cert must have
    // its key, and issuer its identifier, before those extensions are added.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    Owned<X509_EXTENSION> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    // X509_add_ext stores a copy, so ext is still freed here; -1 appends it after the others.
    return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

// A certificate for `key` named `commonName`, with a random 127-bit serial; issuer and
// extensions are added by the caller.
Owned<X509> makeCertificate(EVP_PKEY* key, const char* commonName, long days) {
    Owned<X509> cert(X509_new());
    Owned<BIGNUM> serial(BN_new());
    // Versions are encoded from zero, so 2 means X.509 v3, which extensions require. Validity
    // starts 3600 seconds ago, which tolerates a client clock up to an hour behind, and ends days
    // * 24 * 3600 seconds from now: 825 days give 71,280,000.
    if (!cert || !serial || X509_set_version(cert.get(), 2) != 1 ||
        BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
        BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) == nullptr ||
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) == nullptr ||
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 24 * 3600) == nullptr ||
        X509_set_pubkey(cert.get(), key) != 1) {
        return nullptr;
    }
    X509_NAME* name = X509_get_subject_name(cert.get());
    if (X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("Skydive development"), -1, -1,
                                   0) != 1 ||
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0) != 1) {
        return nullptr;
    }
    return cert;
}

// Encodes the certificate when cert is given, otherwise the key, unencrypted because no cipher is
// passed; empty on failure.
std::string pem(X509* cert, EVP_PKEY* key) {
    Owned<BIO> bio(BIO_new(BIO_s_mem()));
    if (!bio) {
        return {};
    }
    const bool ok = cert != nullptr ? PEM_write_bio_X509(bio.get(), cert) == 1
                                    : PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr,
                                                               nullptr) == 1;
    char* data = nullptr;
    // data points into the BIO's own memory, so the string has to copy it before the BIO is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return ok && size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string{};
}

// Written beside the target and renamed over it, so a reader never sees half a file.
bool writeFile(const std::filesystem::path& path, const std::string& text, mode_t mode) {
    const std::filesystem::path temp = path.string() + ".partial";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        return false;
    }
    // A short write counts as failure, and fsync comes before the rename so that the final name is
    // not given to unflushed data.
    const bool written =
        ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool makeDevCertificates(const std::filesystem::path& dir, std::string* error) {
    const CertificatePaths paths = CertificatePaths::in(dir);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        return fail(error, "cannot create " + dir.string() + ": " + ec.message());
    }
    if (paths.anyExists()) {
        return fail(error, "certificate files already exist in " + dir.string());
    }

    const Owned<EVP_PKEY> caKey = makeKey();
    const Owned<EVP_PKEY> serverKey = makeKey();
    if (!caKey || !serverKey) {
        return fail(error, "cannot generate P-256 keys");
    }
    const Owned<X509> ca = makeCertificate(caKey.get(), "Skydive Tracker Development CA", 3650);
    // Self-signed: issuer and subject are the same name. The subject key identifier goes in before
    // the authority one, which reads it from this same certificate. pathlen:0 allows no further CA
    // below this one, and signing comes last because the signature covers the extensions.
    if (!ca || X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get())) != 1 ||
        !addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0") ||
        !addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
        !addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") ||
        !addExtension(ca.get(), ca.get(), NID_authority_key_identifier, "keyid:always") ||
        X509_sign(ca.get(), caKey.get(), EVP_sha256()) <= 0) {
        return fail(error, "cannot make the CA certificate");
    }
    const Owned<X509> server = makeCertificate(serverKey.get(), "localhost", 825);
    // The issuer name must equal the CA's subject for a client to build the chain, and the CA's
    // key signs here, not the server's own.
    if (!server || X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get())) != 1 ||
        !addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") ||
        !addExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature") ||
        !addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth") ||
        !addExtension(server.get(), ca.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1") ||
        !addExtension(server.get(), ca.get(), NID_subject_key_identifier, "hash") ||
        !addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always") ||
        X509_sign(server.get(), caKey.get(), EVP_sha256()) <= 0) {
        return fail(error, "cannot make the server certificate");
    }

    const std::string caPem = pem(ca.get(), nullptr);
    const std::string serverPem = pem(server.get(), nullptr);
    const std::string keyPem = pem(nullptr, serverKey.get());
    if (caPem.empty() || serverPem.empty() || keyPem.empty()) {
        return fail(error, "cannot encode the certificates");
    }
    // The key first: a set whose certificate exists always has its key.
    if (!writeFile(paths.serverKey, keyPem, 0600) || !writeFile(paths.serverCertificate, serverPem, 0644) ||
        !writeFile(paths.caCertificate, caPem, 0644)) {
        // Files renamed before the failure stay; if there are any, a later ensureDevCertificates
        // finds a partial set and refuses it.
        return fail(error, "cannot write the certificate files in " + dir.string());
    }
    return true;
}

bool ensureDevCertificates(const std::filesystem::path& dir, std::string* error) {
    const CertificatePaths paths = CertificatePaths::in(dir);
    if (paths.allExist()) {
        return true;
    }
    // New files made around the remaining ones would not match them, since each run generates new
    // keys.
    if (paths.anyExists()) {
        return fail(error, dir.string() + " holds only part of ca.pem, server.pem, server.key");
    }
    return makeDevCertificates(dir, error);
}

}  // namespace tracker
