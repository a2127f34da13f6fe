#pragma once
// A level scene's way to end a level: won (next level, no wrap at the last
// one) or lost (the same level again). The scene binds them to its controls.

#include "platform/core/object_ref.hpp"
#include "platform/scene/component.hpp"

namespace platform {
class ParticleEffect;
}

namespace skydive {

class Gamer : public platform::Component {
public:
    platform::ObjectRef<platform::ParticleEffect> confetti;  // played when the level is won

    // Stops the progress step with status 1, plays the confetti and 4 seconds
    // later stores "currentLevel" + 1 and loads it.
    void NextLevel();
    // Stops the progress step with status 0 and 0.5 seconds later loads the
    // same level again.
    void Replay();

    static constexpr float kNextLevelDelay = 4.0f;  // seconds of game time
    static constexpr float kReplayDelay = 0.5f;     // seconds of game time
};

}  // namespace skydive
