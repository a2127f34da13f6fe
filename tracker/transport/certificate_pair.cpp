/*
 * Loads a certificate chain and a private key into a temporary server-side TLS context and reports
 * whether the two are usable together. OpenSSL leaves its failures in a per-thread queue, so the
 * check empties that queue first and the helpers drain it when they build a message. The context
 * is freed on return; the caller gets only the verdict and the text.
 */
#include "tracker/transport/certificate_pair.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>

namespace tracker {

namespace {

bool fail(std::string* error, std::string why) {
    if (error != nullptr) {
        *error = std::move(why);
    }
    return false;
}

// OpenSSL's latest failure, its queue emptied.
unsigned long lastOpenSslError() {
    unsigned long last = 0;
    // ERR_get_error hands out the oldest entry first, so the last non-zero code is the newest.
    for (unsigned long code = 0; (code = ERR_get_error()) != 0;) {
        last = code;
    }
    return last;
}

std::string reasonOf(unsigned long code) {
    const char* reason = code == 0 ? nullptr : ERR_reason_error_string(code);
    return reason != nullptr ? reason : "unknown reason";
}

std::string openSslReason() { return reasonOf(lastOpenSslError()); }

// Refuses to ask for a passphrase: without it an encrypted key would wait on the terminal.
int noPassphrase(char*, int, int, void*) { return 0; }

}  // namespace

bool checkCertificatePair(const std::filesystem::path& chain, const std::filesystem::path& key,
                          std::string* error) {
    // Entries left by earlier calls on this thread could otherwise be reported as this check's
    // reason.
    ERR_clear_error();
    const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_server_method()),
                                                                    &SSL_CTX_free);
    if (!context) {
        return fail(error, "no TLS context: " + openSslReason());
    }
    SSL_CTX_set_default_passwd_cb(context.get(), &noPassphrase);
    if (SSL_CTX_use_certificate_chain_file(context.get(), chain.c_str()) != 1) {
        return fail(error, "cannot load the certificate chain " + chain.string() + ": " + openSslReason());
    }
    // OpenSSL checks the key against the certificate as it loads it.
    if (SSL_CTX_use_PrivateKey_file(context.get(), key.c_str(), SSL_FILETYPE_PEM) != 1) {
        const unsigned long code = lastOpenSslError();
        // A mismatch is let through to the check below, which then fails and gives the plainer
        // message; other load errors return here.
        if (ERR_GET_REASON(code) != X509_R_KEY_VALUES_MISMATCH) {
            return fail(error,
                        "cannot load the key " + key.string() + " (PEM, not encrypted): " + reasonOf(code));
        }
    }
    if (SSL_CTX_check_private_key(context.get()) != 1) {
        ERR_clear_error();
        return fail(error,
                    "the key " + key.string() + " does not belong to the certificate " + chain.string());
    }
    return true;
}

}  // namespace tracker
