/*
 * Works out which settings a game runs with and saves new versions of them. Reads try the store
 * first and fall back to the config file's values; a change or a restore saves a further version
 * built from an existing one. One mutex guards the tokens, another spans each read and save of
 * settings.
 */
#include "tracker/dashboard/dashboard.hpp"

#include <chrono>

namespace tracker::dashboard {

namespace {

std::int64_t systemNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

// `_sessions` takes the member `_clock`, not the parameter, which may already be moved from; this
// needs `_clock` declared before `_sessions`.
Dashboard::Dashboard(AdminTokens tokens, TrackerConfig config, DashboardStore& store, Clock clock)
    : _tokens(std::move(tokens)),
      _config(std::move(config)),
      _store(store),
      _clock(clock ? std::move(clock) : Clock(systemNowMs)),
      _sessions(_clock) {}

void Dashboard::replaceTokens(AdminTokens tokens) {
    std::lock_guard lock(_tokensMutex);
    _tokens = std::move(tokens);
}

// Returns a copy, so the caller can keep using it after the lock is gone, even while replaceTokens
// swaps the list.
AdminTokens Dashboard::tokens() const {
    std::lock_guard lock(_tokensMutex);
    return _tokens;
}

std::optional<GameSettingsVersion> Dashboard::settingsOf(std::int32_t gameId) const {
    if (const auto saved = _store.currentSettings(gameId)) {
        // A saved body that does not parse falls through to the config file's values.
        if (auto version = GameSettingsVersion::fromJson(saved->body)) return version;
    }
    if (const GameConfig* game = _config.findGame(gameId)) return GameSettingsVersion::of(*game);
    return std::nullopt;
}

void Dashboard::applyTo(GameConfig& game, std::int64_t playerId) const {
    const auto saved = _store.currentSettings(game.gameId);
    if (!saved) return;  // the config file's values stay in force
    const auto version = GameSettingsVersion::fromJson(saved->body);
    if (!version) return;
    version->applyTo(game);
    // The group depends on the player, so it is worked out on each call, and only when the version
    // has both values.
    if (version->abTestId && version->abTestGroups) {
        game.abTestGroup = abTestGroupOf(playerId, *version->abTestId, *version->abTestGroups);
    }
}

Dashboard::Change Dashboard::changeSettings(std::int32_t gameId, const std::string& changeJson) {
    // Held from the read to the save: two changes building on the same version would otherwise
    // lose the first one's values.
    std::lock_guard lock(_changeMutex);
    const auto current = settingsOf(gameId);
    if (!current) return {false, "unknown game " + std::to_string(gameId), std::nullopt};
    std::string error;
    const auto next = applyChange(*current, changeJson, &error);
    if (!next) return {false, error, std::nullopt};
    const auto id = _store.saveSettings(gameId, next->toJson(), _clock(), std::nullopt);
    if (!id) return {false, "the change could not be stored; nothing changed", std::nullopt};
    return {true, "saved as version " + std::to_string(*id), id};
}

Dashboard::Change Dashboard::restoreSettings(std::int32_t gameId, std::int64_t version) {
    std::lock_guard lock(_changeMutex);
    for (const SettingsRecord& r : _store.settingsHistory(gameId)) {
        if (r.id != version) continue;
        // The old body is saved again as a new version: with 5 the latest, restoring 2 gives
        // version 6 with restoredFrom 2.
        const auto id = _store.saveSettings(gameId, r.body, _clock(), r.id);
        if (!id) return {false, "the restore could not be stored; nothing changed", std::nullopt};
        return {true, "version " + std::to_string(version) + " restored as version " + std::to_string(*id),
                id};
    }
    return {false, "no version " + std::to_string(version) + " of game " + std::to_string(gameId),
            std::nullopt};
}

}  // namespace tracker::dashboard
