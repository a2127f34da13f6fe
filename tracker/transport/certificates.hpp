#pragma once

#include <filesystem>
#include <string>

namespace tracker {

// The three files of a development TLS set-up, as scripts/make-dev-ca.sh writes them too.
struct CertificatePaths {
    std::filesystem::path caCertificate;      // ca.pem: what a client trusts
    std::filesystem::path serverCertificate;  // server.pem
    std::filesystem::path serverKey;          // server.key (mode 0600)

    static CertificatePaths in(const std::filesystem::path& dir);
    bool allExist() const;
    bool anyExists() const;
};

// Makes a fresh local CA (P-256, ten years) and a server certificate it signs (P-256, 825
// days, subjectAltName DNS:localhost, IP:127.0.0.1, IP:::1). The CA key is never written:
// nothing else can be signed with that CA, which keeps a trusted dev CA harmless. Refuses
// to replace any existing file.
bool makeDevCertificates(const std::filesystem::path& dir, std::string* error = nullptr);

// Uses the three files when all exist, makes them when none does, refuses a partial set.
bool ensureDevCertificates(const std::filesystem::path& dir, std::string* error = nullptr);

}  // namespace tracker
