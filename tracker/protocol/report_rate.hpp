#pragma once
// How many requests the tracker takes from one player and from one game: a token bucket
// each, refilled at a steady rate. Real play sends a report every few seconds at most; a
// flood sends thousands a second and is refused with "try again later" (code -1, HTTP 429),
// which the client answers by sending the same report again later.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace tracker {

struct ReportRates {
    // A player's steady rate and burst: a level is a report every 20 s or so, and a client
    // that was offline sends what it kept at once.
    double playerPerSecond = 2;
    double playerBurst = 120;
    // A game's, all its players together (handshakes included): 2,000 players reporting
    // every second, with a burst for the morning rush.
    double gamePerSecond = 2000;
    double gameBurst = 20000;
};

class ReportRate {
public:
    using Clock = std::int64_t;  // ms since the epoch, as the handler's clock gives it
    // Player buckets kept at most; full (idle) ones are dropped first, as they hold nothing.
    static constexpr std::size_t kMaxPlayersTracked = 200000;

    explicit ReportRate(ReportRates rates = {}) : _rates(rates) {}

    // Takes one request of the game (and of the player, when known); false when either has
    // used its share and nothing was taken.
    bool take(std::int32_t gameId, std::int64_t playerId, std::int64_t nowMs);
    std::int64_t refused(std::int32_t gameId) const;  // since start
    std::size_t trackedPlayers() const;

private:
    struct Bucket {
        double tokens = -1;  // below zero: new, starts full
        std::int64_t at = 0;
    };
    struct Game {
        Bucket bucket;
        std::int64_t refused = 0;
    };
    static bool refill(Bucket& bucket, double perSecond, double burst, std::int64_t nowMs);
    void prunePlayers(std::int64_t nowMs);

    ReportRates _rates;
    mutable std::mutex _mutex;
    std::unordered_map<std::int32_t, Game> _games;
    std::unordered_map<std::int64_t, Bucket> _players;  // by player id (unique across games)
};

}  // namespace tracker
