/*
 * Creates a directory of its own for each instance, writes files into it on request and deletes it
 * with everything in it on destruction.
 */
#pragma once
// A throwaway directory for the launcher's input files, removed with the test.

#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace skydive_test {

class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        // The process id keeps parallel test processes apart, the counter the instances within one
        // process. Leftovers under a reused name are deleted before the directory is made.
        _path = std::filesystem::path(::testing::TempDir()) /
                ("skydive-launch-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(_path);
        std::filesystem::create_directories(_path);
    }
    ~TempDir() {
        std::error_code ec;
        // This overload reports a failed removal instead of throwing, since an exception leaving a
        // destructor would end the program.
        std::filesystem::remove_all(_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return _path; }

    std::filesystem::path write(std::string_view name, std::string_view content) const {
        const std::filesystem::path file = _path / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        return file;
    }

private:
    std::filesystem::path _path;
};

}  // namespace skydive_test
