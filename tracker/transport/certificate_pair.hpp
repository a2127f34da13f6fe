#pragma once
// A certificate the operator brings (from a public CA, say) instead of the development CA's.

#include <filesystem>
#include <string>

namespace tracker {

// Whether `chain` (PEM: the server's certificate first, then any intermediates) and `key`
// (PEM, not encrypted: the tracker starts unattended) load and belong together; false with
// the reason otherwise.
bool checkCertificatePair(const std::filesystem::path& chain, const std::filesystem::path& key,
                          std::string* error = nullptr);

}  // namespace tracker
