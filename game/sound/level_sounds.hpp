#pragma once
// A level's sounds, heard from what the skydiver does: a pickup, a drone hit,
// the parachute opening, the landing or a missed landing, and the wind while
// it falls. The wind is quiet, and silent while the game is paused or sound
// is off.

#include <cstdint>

#include "platform/assets/audio_device.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/scene/component.hpp"

namespace skydive {

class PlayerController;

class LevelSounds : public platform::Component {
public:
    platform::ObjectRef<PlayerController> player;     // scene
    platform::VoiceId wind() const { return _wind; }  // the wind's loop

protected:
    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

private:
    platform::VoiceId _wind = 0;
    std::int32_t _counter = 0;
    std::int32_t _completedAtStart = 0;
    bool _ground = false;
    bool _outcome = false;
    float _windVolume = -1.0f;
};

}  // namespace skydive
