#pragma once
// The PostgreSQL clusters a tracker may send games to, by the names the placement table
// uses. Their URIs may hold passwords, so they come from a file of the owner's alone.

#include <optional>
#include <string>
#include <vector>

namespace tracker {

struct ClusterAddress {
    std::string name;  // as game_placement.cluster names it
    std::string url;   // a libpq URI; never logged as is
};

// One `NAME URI` a line; blank lines and `#` comments are skipped. Refused (nullopt and the
// reason) when the file is open to its group or others, a name is not [a-z0-9_-]+, a name
// comes twice, a line has no URI, or the file names no cluster.
std::optional<std::vector<ClusterAddress>> readClusterFile(const std::string& path, std::string* error);

}  // namespace tracker
