#pragma once
// Handshake values changed while the tracker runs. They are kept in the database, so
// every tracker process on it answers the same from the next handshake on.

#include <cstdint>

#include "tracker/config/config.hpp"

namespace tracker {

class LiveSettings {
public:
    virtual ~LiveSettings() = default;
    // Puts the values in force into `game` as the player `playerId` is to get them.
    virtual void applyTo(GameConfig& game, std::int64_t playerId) const = 0;
};

}  // namespace tracker
