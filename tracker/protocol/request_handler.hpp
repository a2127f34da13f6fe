#pragma once

#include "tracker/config/config.hpp"
#include "tracker/config/live_settings.hpp"
#include "tracker/protocol/report_rate.hpp"
#include "tracker/protocol/step_names.hpp"
#include "tracker/protocol/return_code.hpp"
#include "tracker/store/store.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tracker {

// What the tracker answers one request, plus what its log line needs.
struct Answer {
    int httpStatus = 200;
    ReturnCode code = ReturnCode::Ok;
    std::string body;  // JSON
    std::optional<std::int32_t> gameId;
    std::optional<std::int64_t> playerId;
    std::string reason;  // why it was refused; never holds a field value
};

// The protocol without the transport: checks the common fields and the endpoint's own
// fields, stores an accepted request once, and builds the JSON answer.
class RequestHandler {
public:
    using Clock = std::function<std::int64_t()>;  // ms since the epoch

    RequestHandler(TrackerConfig config, Store& store, Clock clock = {}, ReportRates rates = {});

    // Endpoint names as they follow the base path: "/initialize", "/updatePlayerProgress", ...
    static std::span<const std::string_view> endpoints();
    static bool isEndpoint(std::string_view endpoint);

    // `idempotencyKey`: the request's Idempotency-Key header, when it has one. A request with
    // a key is stored once per game and key; a repeat gets the first answer again.
    Answer handle(std::string_view endpoint, std::string_view contentType, std::string_view body,
                  std::optional<std::string_view> idempotencyKey = std::nullopt) const;
    static constexpr std::size_t kMaxKeyLength = 200;

    const TrackerConfig& config() const { return _config; }
    // Handshakes answer with these values over the config's; they must outlive the handler.
    void setLiveSettings(const LiveSettings* live) { _live = live; }
    // Requests of the game refused over its rate or a player's, since the handler started.
    std::int64_t refusedOverRate(std::int32_t gameId) const { return _rate->refused(gameId); }
    // Why the store last failed, for the log line that starts an outage.
    std::string storageFailure() const { return _store.lastFailure(); }

private:
    TrackerConfig _config;
    Store& _store;
    Clock _clock;
    const LiveSettings* _live = nullptr;
    std::unique_ptr<ReportRate> _rate;
};

// An answer carrying only a code and a fixed message.
Answer makeRefusal(ReturnCode code, std::string reason, int httpStatus = 200);

}  // namespace tracker
