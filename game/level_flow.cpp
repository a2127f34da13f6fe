/*
 * Checks a level index against the build before asking for its scene, and replaces one without a
 * scene, or the boot scene's, by the first level.
 */
#include "game/level_flow.hpp"

#include <string>

#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"
#include "platform/prefs/prefs.hpp"

namespace skydive {

void loadLevel(int buildIndex) {
    platform::SceneLoader& scenes = platform::Engine::current().scenes();
    if (!scenes.hasScene(buildIndex) || buildIndex == kBootSceneIndex) {
        platform::Console::error("Level " + std::to_string(buildIndex) +
                                 " is not in the build; starting again from level " +
                                 std::to_string(kFirstLevel));
        // Stored as well as loaded: changing only buildIndex would leave the bad value for the
        // next read.
        platform::Prefs::setInt(kCurrentLevelKey, kFirstLevel);
        buildIndex = kFirstLevel;
    }
    scenes.requestLoad(buildIndex);
}

LevelRecord& levelRecord() { return platform::Engine::current().service<LevelRecord>(); }

}  // namespace skydive
