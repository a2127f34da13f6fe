#pragma once
// A level's losing path: when the fall ends with a count that leads to no
// landing point, the skydiver hangs where it stopped; after a moment the level
// is played again through Gamer.Replay. Without it such a level never ends.

#include "platform/core/object_ref.hpp"
#include "platform/scene/component.hpp"

namespace skydive {

class Gamer;
class PlayerController;

class MissedLanding : public platform::Component {
public:
    platform::ObjectRef<PlayerController> player;  // scene
    platform::ObjectRef<Gamer> gamer;              // scene
    float waitSeconds = 2.5f;                      // game time the skydiver hangs before the replay

protected:
    void start() override;
    void update() override;

private:
    int _completedAtStart = 0;
    bool _armed = false;
};

}  // namespace skydive
