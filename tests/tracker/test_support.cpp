/*
 * Builds the request forms, the configuration and the log capture that tracker tests share. A form
 * is an ordered list of name and value pairs that starts with the common fields; setField and
 * removeField can alter it before encodeForm turns it into a request body. Values stay raw until
 * that last step, since encoding them earlier would escape them twice. The log sink stands apart:
 * its writer appends lines under a mutex and wakes waiters, which search the whole collected text.
 */
#include "tests/tracker/test_support.hpp"

#include <cstdlib>
#include <stdexcept>

namespace tracker::test {

std::string encodeForm(const Fields& fields) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string body;
    const auto encode = [&](std::string_view text) {
        // Unsigned, so that a byte from 0x80 up still gives a table index of 0 to 15 after the
        // shift; a negative char would index before the table.
        for (unsigned char c : text) {
            const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                    (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~';
            if (unreserved) {
                body.push_back(static_cast<char>(c));
            } else {
                // A '+' is 0x2B, so its halves 2 and 11 give "%2B"; left bare, a form decoder
                // would read it as a space.
                body.push_back('%');
                body.push_back(kHex[c >> 4]);
                body.push_back(kHex[c & 0x0F]);
            }
        }
    };
    for (const auto& [name, value] : fields) {
        // A written pair leaves at least its '=', so the separator comes out right even after an
        // empty name and value.
        if (!body.empty()) {
            body.push_back('&');
        }
        encode(name);
        body.push_back('=');
        encode(value);
    }
    return body;
}

Fields commonFields(std::string_view secret, std::int32_t gameId) {
    return {
        {"clientApiVersion", "1"}, {"secretKey", std::string(secret)}, {"gameId", std::to_string(gameId)}};
}

Fields initializeFields(std::string_view deviceId) {
    Fields f = commonFields();
    const Fields own = {
        {"platform", "0"},
        {"environment", "3"},
        {"deviceId", std::string(deviceId)},
        {"userAge", "3"},
        {"lang", "English"},
        {"deviceModel", "Desktop PC"},
        {"deviceOs", "Linux 6.1"},
        {"clientVersion", "1.12"},
        {"advertiserId", "ad-0001"},
        {"refSource", "NotIntegrated"},
        {"adjustId", "NotIntegrated"},
    };
    f.insert(f.end(), own.begin(), own.end());
    return f;
}

// The endpoint must match exactly; any other string yields the common fields alone. The
// /performance form carries no playerId.
Fields endpointFields(std::string_view endpoint, std::int64_t playerId) {
    Fields f = commonFields();
    const std::string player = std::to_string(playerId);
    Fields own;
    if (endpoint == "/updatePlayerProgress") {
        own = {{"playerId", player},
               {"progress", R"([{"stepName":"GameStart","stepCount":1,"stepDuration":4,"status":1},)"
                            R"({"stepName":"L001","stepCount":2,"stepDuration":75,"status":0}])"}};
    } else if (endpoint == "/updateSession") {
        own = {{"playerId", player},
               {"duration", "61"},
               {"rewardedWatched", "1"},
               {"interstitialWatched", "2"},
               {"bannerWatched", "3"}};
    } else if (endpoint == "/payment") {
        own = {{"playerId", player}, {"isSubscription", "0"}, {"receipt", "receipt-data"},
               {"price", "4.990"},   {"currency", "EUR"},     {"userInitiated", "1"}};
    } else if (endpoint == "/updatePlayerPushAttributes") {
        own = {{"playerId", player}, {"pushToken", "push-token-1"}};
    } else if (endpoint == "/updatePlayerAbTestAttributes") {
        own = {{"playerId", player}, {"abTestId", "7"}, {"abTestGroup", "2"}};
    } else if (endpoint == "/updatePlayerAdvertiserId") {
        own = {{"playerId", player}, {"advertiserId", "ad-0002"}};
    } else if (endpoint == "/performance") {
        own = {{"deviceModel", "Desktop PC"},
               {"deviceOs", "Linux 6.1"},
               {"qualitySetting", "8"},
               {"initialFps", "44"},
               {"finalFps", "58"}};
    }
    f.insert(f.end(), own.begin(), own.end());
    return f;
}

// Changes the first match in place, which keeps the field order, or appends the field if there is
// none.
void setField(Fields& fields, std::string_view name, std::string value) {
    for (auto& [n, v] : fields) {
        if (n == name) {
            v = std::move(value);
            return;
        }
    }
    fields.emplace_back(std::string(name), std::move(value));
}

// Unlike setField, this affects every field of that name; with no match the form stays as it was.
void removeField(Fields& fields, std::string_view name) {
    std::erase_if(fields, [&](const auto& field) { return field.first == name; });
}

TrackerConfig testConfig() {
    TrackerConfig config;
    GameConfig game = defaultGame(kGameId, SecretKey(kSecret));
    // These two equal the values in the /updatePlayerAbTestAttributes form, while the quality
    // setting of 6 differs from the 8 in the /performance form.
    game.abTestId = 7;
    game.abTestGroup = 2;
    game.qualitySetting = 6;
    config.games.push_back(std::move(game));
    return config;
}

// The returned function holds a plain pointer to this sink, so the sink must outlive every copy of
// it.
std::function<void(std::string_view)> LogSink::writer() {
    return [this](std::string_view line) {
        {
            std::lock_guard lock(_mutex);
            _text.append(line);
            _text.push_back('\n');
        }
        _changed.notify_all();
    };
}

// A line logged before the call counts too, because the search covers all text so far. On timeout
// the result is false.
bool LogSink::waitFor(std::string_view text, std::chrono::milliseconds timeout) {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, timeout, [&] { return _text.find(text) != std::string::npos; });
}

std::string LogSink::all() const {
    std::lock_guard lock(_mutex);
    return _text;
}

}  // namespace tracker::test
