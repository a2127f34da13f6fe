#pragma once
// A file's bytes, as tests read back what a program wrote.

#include <filesystem>
#include <string>

namespace testsupport {

// The whole file; empty when it does not exist or cannot be read.
std::string readFile(const std::filesystem::path& path);

}  // namespace testsupport
