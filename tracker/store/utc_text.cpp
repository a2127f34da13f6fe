#include "tracker/store/utc_text.hpp"

#include <ctime>

namespace tracker {

std::string utcText(std::int64_t msSinceEpoch, const char* format) {
    const auto seconds = static_cast<std::time_t>(msSinceEpoch / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    const std::size_t n = std::strftime(text, sizeof text, format, &utc);
    return std::string(text, n);
}

}  // namespace tracker
