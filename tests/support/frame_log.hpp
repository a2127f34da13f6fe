#pragma once
// "frame text" entries, so tests can say what happened in which frame.

#include <string>
#include <vector>

#include "platform/time/time.hpp"

namespace testsupport {

class FrameLog {
public:
    void record(const std::string& what) {
        _entries.push_back(std::to_string(platform::Time::frameCount()) + " " + what);
    }
    const std::vector<std::string>& entries() const { return _entries; }
    void clear() { _entries.clear(); }

private:
    std::vector<std::string> _entries;
};

}  // namespace testsupport
