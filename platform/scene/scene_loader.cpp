/*
 * Keeps scene builders by build index and splits loading in two: a request only records the index,
 * and performPendingLoad later unloads the old scene and runs the new builder. A second request
 * before that replaces the first.
 */
#include "platform/scene/scene_loader.hpp"

#include <string>

#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"

namespace platform {

void SceneLoader::registerScene(int buildIndex, std::string name, Builder build) {
    _scenes[buildIndex] = Entry{std::move(name), std::move(build)};
}

void SceneLoader::loadScene(int buildIndex) { Engine::current().scenes().requestLoad(buildIndex); }

void SceneLoader::requestLoad(int buildIndex) {
    if (!hasScene(buildIndex)) {
        Console::error("Scene with build index " + std::to_string(buildIndex) +
                       " couldn't be loaded because it has not been added to the build settings");
        return;
    }
    _pending = buildIndex;
}

const std::string& SceneLoader::activeSceneName() const {
    static const std::string none;
    auto it = _scenes.find(_active);
    return it == _scenes.end() ? none : it->second.name;
}

bool SceneLoader::performPendingLoad(const std::function<void()>& unloadOld) {
    if (!_pending) return false;
    const int index = *_pending;
    // Cleared before the callbacks run, so a load requested from unloadOld or the builder stays
    // pending for a later call.
    _pending.reset();
    auto it = _scenes.find(index);
    if (it == _scenes.end()) return false;
    unloadOld();
    _active = index;
    it->second.build();
    ++_loadsCompleted;
    return true;
}

}  // namespace platform
