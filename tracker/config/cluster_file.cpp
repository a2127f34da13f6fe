/*
 * Reads a list of named cluster addresses from a text file and stops at the first fault.
 * readClusterFile checks the file's mode before it opens the file, then trims, splits and checks
 * one line at a time. The list is returned only after the last line has passed, so a caller gets
 * all of it or nullopt with the reason stored by refuse, not a part.
 */
#include "tracker/config/cluster_file.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace tracker {

namespace {

bool refuse(std::string* error, std::string why) {
    if (error != nullptr) {
        *error = std::move(why);
    }
    return false;
}

// Carriage returns go too, so CRLF files read the same. Once a first kept character is found,
// find_last_not_of finds one as well, so the length is at least 1.
std::string trimmed(const std::string& line) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

bool plainName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

}  // namespace

std::optional<std::vector<ClusterAddress>> readClusterFile(const std::string& path, std::string* error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        refuse(error, "cannot read the cluster file " + path);
        return std::nullopt;
    }
    // 077 covers the group and other bits: 0640 leaves 040 and is refused, 0600 leaves 0 and
    // passes.
    if ((info.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        refuse(error, "the cluster file " + path + " is open to others (mode " + mode +
                          "); make it readable by its owner alone: chmod 600 " + path);
        return std::nullopt;
    }
    std::ifstream in(path);
    if (!in) {
        refuse(error, "cannot read the cluster file " + path);
        return std::nullopt;
    }
    std::vector<ClusterAddress> clusters;
    std::string line;
    // Skipped lines count too, so the number in a message matches the line in an editor.
    for (int number = 1; std::getline(in, line); ++number) {
        line = trimmed(line);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::string where = path + " line " + std::to_string(number);
        // Without a blank the whole line becomes the name and the URI stays empty, which is
        // refused below.
        const auto gap = line.find_first_of(" \t");
        ClusterAddress cluster{line.substr(0, gap),
                               gap == std::string::npos ? "" : trimmed(line.substr(gap))};
        // The line itself is never quoted back: its URI may hold a password.
        if (!plainName(cluster.name)) {
            refuse(error, "the cluster name in " + where + " is not made of a-z, 0-9, _ and -");
            return std::nullopt;
        }
        // From here on messages may show the name: plainName has passed it, so a URI put in its
        // place, with its `:` and `/`, was already refused.
        if (cluster.url.empty()) {
            refuse(error, "cluster " + cluster.name + " in " + where + " has no URI");
            return std::nullopt;
        }
        if (std::any_of(clusters.begin(), clusters.end(),
                        [&](const ClusterAddress& c) { return c.name == cluster.name; })) {
            refuse(error, "cluster " + cluster.name + " in " + where + " is named before");
            return std::nullopt;
        }
        clusters.push_back(std::move(cluster));
    }
    if (clusters.empty()) {
        refuse(error, "the cluster file " + path + " names no cluster");
        return std::nullopt;
    }
    return clusters;
}

}  // namespace tracker
