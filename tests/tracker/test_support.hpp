#pragma once

#include "tracker/config/config.hpp"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tracker::test {

using Fields = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::string_view kSecret = "s3cr3t-k3y+with&odd=chars%";
inline constexpr std::int32_t kGameId = 7;

// Percent-encodes every byte but the unreserved ones, as a careful client does.
std::string encodeForm(const Fields& fields);

// The common fields, in the client's order.
Fields commonFields(std::string_view secret = kSecret, std::int32_t gameId = kGameId);
// A complete, valid handshake form.
Fields initializeFields(std::string_view deviceId);
// A complete, valid form for any other endpoint, for `playerId`.
Fields endpointFields(std::string_view endpoint, std::int64_t playerId);

void setField(Fields& fields, std::string_view name, std::string value);
void removeField(Fields& fields, std::string_view name);

// One game (kGameId, kSecret) with A/B values and a quality setting.
TrackerConfig testConfig();

// Collects log lines from any thread; tests wait for a line instead of sleeping.
class LogSink {
public:
    std::function<void(std::string_view)> writer();
    bool waitFor(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::string all() const;

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::string _text;
};

}  // namespace tracker::test
