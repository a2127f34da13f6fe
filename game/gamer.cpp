/*
 * Ends a level by recording the result at once and loading the next or same level from a timer.
 */
#include "game/gamer.hpp"

#include "game/level_flow.hpp"
#include "game/progress_calls.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/render/particle_effect.hpp"
#include "toolkit/timer/timer.hpp"

namespace skydive {

void Gamer::NextLevel() {
    stopLevelProgress(1);
    ++levelRecord().completed;
    if (platform::ParticleEffect* effect = confetti.get()) effect->show();
    toolkit::Timer::startTimer(sceneObject(), kNextLevelDelay, 0.0f, [] {
        // Stored when the timer fires, so until then the saved level is the one just won: a saved
        // 3 becomes 4, which is loaded.
        platform::Prefs::setInt(kCurrentLevelKey, platform::Prefs::getInt(kCurrentLevelKey, 0) + 1);
        loadLevel(platform::Prefs::getInt(kCurrentLevelKey, 0));
    });
}

void Gamer::Replay() {
    stopLevelProgress(0);
    ++levelRecord().replayed;
    toolkit::Timer::startTimer(sceneObject(), kReplayDelay, 0.0f,
                               [] { loadLevel(platform::Prefs::getInt(kCurrentLevelKey, 0)); });
}

}  // namespace skydive
