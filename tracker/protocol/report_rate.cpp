/*
 * Keeps one token bucket per game and per player and decides whether a request may pass. take()
 * refills the buckets for the time gone by, then takes a token from each only if each has one. One
 * mutex guards both maps; refill() and prunePlayers() do not lock and expect take() to hold it.
 */
#include "tracker/protocol/report_rate.hpp"

#include <algorithm>
#include <iterator>

namespace tracker {

bool ReportRate::refill(Bucket& bucket, double perSecond, double burst, std::int64_t nowMs) {
    // Spending stops at zero, so a negative count can only mean a new bucket.
    if (bucket.tokens < 0) {
        bucket.tokens = burst;
    } else if (nowMs > bucket.at) {
        // At 2 per second, 500 ms add 1 token.
        bucket.tokens =
            std::min(burst, bucket.tokens + perSecond * static_cast<double>(nowMs - bucket.at) / 1000.0);
    }
    // A clock that steps back must not move this time back, or the same interval would be credited
    // twice.
    bucket.at = std::max(bucket.at, nowMs);
    return bucket.tokens >= 1;
}

void ReportRate::prunePlayers(std::int64_t nowMs) {
    for (auto it = _players.begin(); it != _players.end();) {
        refill(it->second, _rates.playerPerSecond, _rates.playerBurst, nowMs);
        it = it->second.tokens >= _rates.playerBurst ? _players.erase(it) : std::next(it);
    }
    // Every bucket busy: forget a tenth, any, rather than grow without bound (or scan the
    // table on every newcomer). A forgotten player starts again with a full burst.
    while (_players.size() > kMaxPlayersTracked - kMaxPlayersTracked / 10) {
        _players.erase(_players.begin());
    }
}

bool ReportRate::take(std::int32_t gameId, std::int64_t playerId, std::int64_t nowMs) {
    std::lock_guard lock(_mutex);
    Game& game = _games[gameId];
    Bucket* player = nullptr;
    if (playerId > 0) {
        if (_players.size() >= kMaxPlayersTracked && _players.find(playerId) == _players.end()) {
            prunePlayers(nowMs);
        }
        player = &_players[playerId];
    }
    // Both are refilled and tested before anything is deducted, so a request refused by one bucket
    // costs the other nothing.
    const bool gameHas = refill(game.bucket, _rates.gamePerSecond, _rates.gameBurst, nowMs);
    const bool playerHas =
        player == nullptr || refill(*player, _rates.playerPerSecond, _rates.playerBurst, nowMs);
    if (!gameHas || !playerHas) {
        ++game.refused;
        return false;
    }
    game.bucket.tokens -= 1;
    if (player != nullptr) {
        player->tokens -= 1;
    }
    return true;
}

std::size_t ReportRate::trackedPlayers() const {
    std::lock_guard lock(_mutex);
    return _players.size();
}

std::int64_t ReportRate::refused(std::int32_t gameId) const {
    std::lock_guard lock(_mutex);
    const auto it = _games.find(gameId);
    return it == _games.end() ? 0 : it->second.refused;
}

}  // namespace tracker
