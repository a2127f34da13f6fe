/*
 * Gives the engine one builder function per scene. The boot builder owns a copy of the settings,
 * while each level builder keeps a reference into levelDesigns(), valid because that vector is
 * static and constant.
 */
#include "game/scenes/game_scenes.hpp"

#include "game/level_flow.hpp"
#include "game/scenes/boot_scene.hpp"
#include "game/scenes/level_design.hpp"
#include "game/scenes/level_scene.hpp"
#include "platform/engine/engine.hpp"

namespace skydive {

void registerGameScenes(platform::Engine& engine,
                        const NuvixGM::NvxGmControllerSettings& controllerSettings) {
    engine.scenes().registerScene(kBootSceneIndex, "Boot",
                                  [controllerSettings] { buildBootScene(controllerSettings); });
    for (const LevelDesign& level : levelDesigns()) {
        engine.scenes().registerScene(level.buildIndex, level.name, [&level] { buildLevelScene(level); });
    }
}

}  // namespace skydive
