#pragma once
// SHA-256 without a crypto library (the browser's is asynchronous): device ids only.
#include <string>
#include <string_view>

namespace platform::backend::web {

// Lowercase hex of the SHA-256 of data.
std::string sha256Hex(std::string_view data);

}  // namespace platform::backend::web
