#pragma once
// What the scale-out tests share: HAProxy's configuration in front of the trackers, and a
// player as they run it: a handshake, then progress and session reports in turn, each with
// an Idempotency-Key and resent unchanged, same key, on a new connection after any failure
// until it is accepted.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/child_process.hpp"
#include "tests/support/loopback_port.hpp"

namespace resending {

using namespace std::chrono_literals;
using Form = std::vector<std::pair<std::string, std::string>>;

inline constexpr const char* kForm = "application/x-www-form-urlencoded";

inline bool waitUntilAccepting(int port, testsupport::ChildProcess& child) {
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until && child.running()) {
        if (testsupport::acceptsConnections(port)) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// As in tracker/haproxy.cfg.example (TCP mode, TLS passed through), with loopback ports and
// quick health checks: `front` spread round robin over the trackers at `ports`.
inline void writeHaproxyConfig(const std::filesystem::path& file, int front, const std::vector<int>& ports) {
    std::ofstream cfg(file);
    cfg << "global\n  maxconn 4096\ndefaults\n  mode tcp\n  timeout connect 2s\n  timeout client 60s\n"
           "  timeout server 60s\n  option redispatch\n  retries 3\n"
           "frontend tracker\n  bind 127.0.0.1:"
        << front << "\n  default_backend trackers\nbackend trackers\n  balance roundrobin\n";
    for (std::size_t i = 0; i < ports.size(); ++i) {
        cfg << "  server t" << i << " 127.0.0.1:" << ports[i] << " check inter 200ms fall 1 rise 2\n";
    }
}

inline std::string encode(const Form& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        body += body.empty() ? "" : "&";
        body += name + "=";
        for (unsigned char c : value) {
            if (std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.') {
                body.push_back(static_cast<char>(c));
            } else {
                static constexpr char kHex[] = "0123456789ABCDEF";
                body += {'%', kHex[c >> 4], kHex[c & 0x0F]};
            }
        }
    }
    return body;
}

// The fields every request of `game` carries.
inline Form common(std::int32_t game, const std::string& secret) {
    return {{"clientApiVersion", "1"}, {"secretKey", secret}, {"gameId", std::to_string(game)}};
}

inline Form handshake(Form fields, const std::string& device) {
    fields.insert(fields.end(), {{"platform", "0"},
                                 {"environment", "3"},
                                 {"deviceId", device},
                                 {"userAge", "0"},
                                 {"lang", "English"},
                                 {"deviceModel", "Rig"},
                                 {"deviceOs", "Linux"},
                                 {"clientVersion", "1.12"},
                                 {"refSource", "NotIntegrated"},
                                 {"adjustId", "NotIntegrated"}});
    return fields;
}

inline std::unique_ptr<httplib::SSLClient> connectTo(int port, const std::string& caFile) {
    auto http = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
    http->set_ca_cert_path(caFile);
    http->enable_server_certificate_verification(true);
    http->set_keep_alive(true);
    http->set_connection_timeout(5s);
    http->set_read_timeout(10s);
    return http;
}

// 128 random bits as 32 hex digits, as the client makes its keys.
inline std::string newKey(std::mt19937_64& random) {
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(random()),
                  static_cast<unsigned long long>(random()));
    return text;
}

struct Player {
    Form common;           // the game's fields
    std::string device;    // its deviceId
    int reports = 0;       // progress (even) and session (odd) reports in turn
    int stepDuration = 0;  // each progress report's, to tell the players' rows apart
    std::uint64_t seed = 0;
};

struct ClientResult {
    int resends = 0;
    bool done = false;
    std::string failure;
};

// Plays `player` through the front at `port`; counts each accepted report in `accepted`.
// No request starts after `deadline`.
inline void runClient(const Player& player, int port, const std::string& caFile, std::atomic<int>& accepted,
                      std::chrono::steady_clock::time_point deadline, ClientResult& out) {
    std::mt19937_64 random(player.seed);
    auto http = connectTo(port, caFile);
    // Sends until a ServerReturnCode 0 comes back; false when the deadline passes.
    const auto send = [&](const std::string& path, const std::string& body, const httplib::Headers& headers,
                          nlohmann::json& answer) {
        for (bool first = true;; first = false) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            if (!first) {
                ++out.resends;
                http = connectTo(port, caFile);
                std::this_thread::sleep_for(50ms);
            }
            const auto res = http->Post(path.c_str(), headers, body, kForm);
            if (!res || res->status != 200) {
                continue;
            }
            answer = nlohmann::json::parse(res->body, nullptr, false);
            if (answer.is_object() && answer.value("ServerReturnCode", -99) == 0) {
                return true;
            }
            if (!answer.is_object() || answer.value("ServerReturnCode", -99) != -1) {
                out.failure = path + " refused: " + res->body;
                return false;
            }
        }
    };
    nlohmann::json answer;
    if (!send("/tracker/initialize", encode(handshake(player.common, player.device)), {}, answer)) {
        out.failure = out.failure.empty() ? "handshake did not get through" : out.failure;
        return;
    }
    const std::string playerId = std::to_string(answer.at("playerId").get<std::int64_t>());
    for (int r = 0; r < player.reports; ++r) {
        Form fields = player.common;
        fields.emplace_back("playerId", playerId);
        std::string path;
        if (r % 2 == 0) {
            path = "/tracker/updatePlayerProgress";
            fields.emplace_back("progress", "[{\"stepName\":\"L" + std::to_string(r) +
                                                "\",\"stepCount\":1,\"stepDuration\":" +
                                                std::to_string(player.stepDuration) + ",\"status\":1}]");
        } else {
            path = "/tracker/updateSession";
            fields.insert(fields.end(), {{"duration", std::to_string(r)},
                                         {"rewardedWatched", "0"},
                                         {"interstitialWatched", "0"},
                                         {"bannerWatched", "0"}});
        }
        const httplib::Headers headers = {{"Idempotency-Key", newKey(random)}};
        if (!send(path, encode(fields), headers, answer)) {
            out.failure = out.failure.empty() ? path + " did not get through by the deadline" : out.failure;
            return;
        }
        ++accepted;
        std::this_thread::sleep_for(5ms);
    }
    out.done = true;
}

}  // namespace resending
