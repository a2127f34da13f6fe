/*
 * Creates the store's directory chain and its database file with owner-only modes, reporting
 * failures through the error_code instead of throwing one.
 */
#include "tracker/store/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tracker {

void makePrivateDirectory(const std::filesystem::path& dir, std::error_code& ec) {
    ec.clear();
    if (dir.empty() || std::filesystem::is_directory(dir, ec)) {
        return;
    }
    const std::filesystem::path parent = dir.parent_path();
    // A root is its own parent, so the second test ends the recursion there.
    if (!parent.empty() && parent != dir) {
        makePrivateDirectory(parent, ec);
        if (ec) {
            return;
        }
    }
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        ec = std::error_code(errno, std::generic_category());
        return;
    }
    ::chmod(dir.c_str(), 0700);  // the umask may have taken bits the mode asked for; never adds any
    ec.clear();
}

void makePrivateFile(const std::filesystem::path& file, std::error_code& ec) {
    ec.clear();
    // O_EXCL joins the existence test and the creation in one step; an existing file is neither
    // opened nor changed.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
    } else if (errno != EEXIST) {
        ec = std::error_code(errno, std::generic_category());
    }
}

}  // namespace tracker
