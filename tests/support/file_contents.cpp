/*
 * Copies a file's bytes into a string through stream buffers; binary mode prevents any newline
 * translation.
 */
#include "tests/support/file_contents.hpp"

#include <fstream>
#include <sstream>

namespace testsupport {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace testsupport
