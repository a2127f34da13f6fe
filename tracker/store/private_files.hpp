#pragma once
// The store's folder and files are its owner's alone: players' data is nobody else's to read.

#include <filesystem>
#include <system_error>

namespace tracker {

// Creates `dir` and any missing parent, each one it creates with mode 0700 (whatever the
// umask); a folder that exists is left as it is.
void makePrivateDirectory(const std::filesystem::path& dir, std::error_code& ec);
// Creates `file` empty with mode 0600 unless it exists. SQLite gives its -wal and -shm
// files the mode of the database file.
void makePrivateFile(const std::filesystem::path& file, std::error_code& ec);

}  // namespace tracker
