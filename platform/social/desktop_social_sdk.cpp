/*
 * Keeps the desktop build's app events in a local file, one JSON object per line. init must come
 * first, since events logged before it are dropped with an error. Each event is built as an
 * ordered JSON object, so its members keep the order they are added in, and is then appended to
 * the file, which is opened anew every time.
 */
#include "platform/social/desktop_social_sdk.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/core/console.hpp"
#include "platform/time/time.hpp"

namespace platform {
namespace {

// 1.99f is written 1.99, not as the double nearest to the float.
double asShortestDouble(float value) {
    if (!std::isfinite(value)) return static_cast<double>(value);
    std::array<char, 32> text{};
    // The float overload gives the shortest digits, 1.99, and reading those as a double gives 1.99
    // again. A plain cast would give about 1.9900000095.
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
    double shortest = static_cast<double>(value);
    std::from_chars(text.data(), end, shortest);
    return shortest;
}

}  // namespace

std::filesystem::path DesktopSocialSdk::eventsFile() const {
    return _dataDirectory.empty() ? std::filesystem::path() : _dataDirectory / kEventsFileName;
}

void DesktopSocialSdk::init(InitCallback onInitComplete, HideGameCallback onHideGame) {
    // Set before the callback runs, so that the callback can already log events.
    _initialized = true;
    _onHideGame = std::move(onHideGame);
    if (onInitComplete) onInitComplete();
}

void DesktopSocialSdk::logAppEvent(std::string_view eventName, std::optional<float> valueToSum,
                                   const SocialEventParameters* parameters) {
    if (!_initialized) {
        Console::error("Social SDK: app event \"" + std::string(eventName) + "\" before init; dropped");
        return;
    }
    if (_dataDirectory.empty()) {
        if (!_toldNoDirectory) {
            _toldNoDirectory = true;
            Console::info("Social SDK: no data directory; app events are not kept");
        }
        return;
    }

    nlohmann::ordered_json line;
    line["event"] = std::string(eventName);
    if (valueToSum) line["valueToSum"] = asShortestDouble(*valueToSum);  // non-finite: null
    if (parameters) {
        nlohmann::ordered_json members = nlohmann::ordered_json::object();
        for (const auto& parameter : *parameters) {
            const auto& name = parameter.first;  // a named variable: clang 14 cannot capture bindings
            std::visit([&members, &name](const auto& v) { members[name] = v; }, parameter.second);
        }
        line["parameters"] = std::move(members);
    }
    // Records the setting at the time of this event; later changes do not touch lines already
    // written.
    line["advertiserTracking"] = _advertiserTracking;
    line["utcMs"] = Time::utcNow().toUnixMilliseconds();
    // Bytes that are not UTF-8 become U+FFFD rather than failing the write.
    const std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);

    std::error_code ec;
    // The error code is not checked here: if the directory cannot be made, opening the file fails
    // and the stream check below reports it.
    std::filesystem::create_directories(_dataDirectory, ec);
    std::ofstream out(eventsFile(), std::ios::app | std::ios::binary);
    out << text << '\n';
    // Pushes the buffered line out now, so that a failed write shows in the check that follows.
    out.flush();
    if (!out) Console::error("Social SDK: cannot append to " + eventsFile().string());
}

}  // namespace platform
