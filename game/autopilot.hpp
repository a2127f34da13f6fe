#pragma once
// Plays the levels as a player would: it holds a finger on the screen and drags
// it so that the skydiver meets the outfit items and the bag and keeps clear of
// the enemies. It only ever feeds pointer events (press, move, release) to the
// engine's scripted input; the skydiver steers from them as from a real finger.
//
//   Autopilot pilot;
//   for (;;) { pilot.beforeFrame(); engine.step(); }

#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "game/player_controller.hpp"
#include "platform/core/object_ref.hpp"

namespace skydive {

class Autopilot {
public:
    Autopilot();

    // Looks at the scene as the last frame left it and queues the pointer
    // events of the next frame.
    void beforeFrame();

    static constexpr float kMaxStepPerFrame = 0.35f;  // units the finger may steer per frame
    static constexpr float kLookAhead = 70.0f;        // units below the skydiver it plans for

private:
    void rescan();
    glm::vec3 plan(const PlayerController& player, glm::vec3 position) const;
    void drag(glm::vec2 pixels);
    void lift();

    platform::ObjectRef<PlayerController> _player;
    std::vector<ObjectLink> _wanted;  // items and the bag
    std::vector<ObjectLink> _enemies;
    int _scannedLoads = -1;
    bool _pressed = false;
    bool _recentre = false;
    glm::vec2 _finger{0.0f};  // screen pixels, origin bottom-left
};

}  // namespace skydive
