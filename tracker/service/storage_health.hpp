#pragma once
// An outage of the store told once at its start, with its cause, and once at its end, with
// how long it lasted and how many requests were answered "try again later" meanwhile.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tracker {

class StorageHealth {
public:
    // A request the store failed; the line to log when it starts an outage.
    std::optional<std::string> failed(std::int64_t nowMs, std::string_view cause);
    // A request stored; the line to log when it ends an outage.
    std::optional<std::string> stored(std::int64_t nowMs);

private:
    std::mutex _mutex;
    bool _down = false;
    std::int64_t _since = 0;
    std::int64_t _failures = 0;
};

}  // namespace tracker
