#include "game/missed_landing.hpp"

#include "game/gamer.hpp"
#include "game/level_flow.hpp"
#include "game/player_controller.hpp"
#include "platform/scene/scene_object.hpp"
#include "toolkit/timer/timer.hpp"

namespace skydive {

void MissedLanding::start() { _completedAtStart = levelRecord().completed; }

void MissedLanding::update() {
    const PlayerController* skydiver = player.get();
    if (_armed || !skydiver || !skydiver->isGround) return;
    if (skydiver->Anoktasi || skydiver->Bnoktasi || skydiver->Cnoktasi || skydiver->Dnoktasi) {
        setEnabled(false);  // a landing point was chosen: nothing to watch
        return;
    }
    _armed = true;
    setEnabled(false);
    toolkit::Timer::startTimer(sceneObject(), waitSeconds, 0.0f, [this, completed = _completedAtStart] {
        // A landing that came after all (an "EndGround" below the stop) wins.
        if (levelRecord().completed != completed) return;
        if (Gamer* level = gamer.get()) level->Replay();
    });
}

}  // namespace skydive
