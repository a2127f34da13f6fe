#pragma once
// One load client of the tracker: it starts a player, waits for the others, then sends
// keyed progress reports back to back on its kept-alive connection, timing each answer.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <latch>
#include <string>
#include <vector>

namespace testsupport {

struct Outcome {
    std::vector<std::chrono::steady_clock::duration> times;
    int failed = 0;
};

// `common` holds the game's fields (api version, secret key, game id); the idempotency keys
// are `keyPrefix` then the report's number and the time, unique across clients and runs.
// Counts down `ready` once the player is started (or failed to), and reports after `go`.
inline void sendKeyedReports(httplib::SSLClient& http, const std::string& common, const std::string& deviceId,
                             const std::string& keyPrefix, int reports, std::latch& ready, std::latch& go,
                             Outcome& out) {
    using Clock = std::chrono::steady_clock;
    const auto answer =
        http.Post("/tracker/initialize",
                  common + "&platform=0&environment=3&deviceId=" + deviceId +
                      "&userAge=0&lang=English&deviceModel=Rig&deviceOs=Linux&clientVersion=1.12"
                      "&refSource=NotIntegrated&adjustId=NotIntegrated",
                  "application/x-www-form-urlencoded");
    const auto json = answer ? nlohmann::json::parse(answer->body, nullptr, false) : nlohmann::json();
    const long long player = json.is_object() ? json.value("playerId", 0LL) : 0LL;
    ready.count_down();
    go.wait();
    if (player == 0) {
        out.failed += reports;
        return;
    }
    const std::string fields = common + "&playerId=" + std::to_string(player);
    for (int r = 0; r < reports; ++r) {
        const std::string body =
            fields + "&progress=%5B%7B%22stepName%22%3A%22L" + std::to_string(r) +
            "%22%2C%22stepCount%22%3A1%2C%22stepDuration%22%3A9%2C%22status%22%3A1%7D%5D";
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "%08x%016llx", static_cast<unsigned>(r),
                      static_cast<unsigned long long>(Clock::now().time_since_epoch().count()));
        const std::string key = keyPrefix + suffix;
        const auto start = Clock::now();
        const auto res = http.Post("/tracker/updatePlayerProgress", {{"Idempotency-Key", key}}, body,
                                   "application/x-www-form-urlencoded");
        out.times.push_back(Clock::now() - start);
        if (!res || res->status != 200 || res->body.find("\"ServerReturnCode\":0") == std::string::npos) {
            ++out.failed;
        }
    }
}

// `index` as eight hex digits, to lead a client's keys.
inline std::string hex8(unsigned index) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", index);
    return text;
}

}  // namespace testsupport
