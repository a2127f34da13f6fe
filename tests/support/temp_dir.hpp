#pragma once
// A fresh directory for one test under the system temp dir, removed with everything in it.

#include <filesystem>
#include <string_view>

namespace testsupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return _path; }
    // Writes text to a file in the directory (making its parent directories) and returns its path.
    std::filesystem::path write(std::string_view name, std::string_view text) const;

private:
    std::filesystem::path _path;
};

}  // namespace testsupport
