#pragma once
// Scenes are built in code: a builder registered under a build index creates
// the scene's objects. A load takes effect at the start of the next frame.

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace platform {

class SceneLoader {
public:
    using Builder = std::function<void()>;

    void registerScene(int buildIndex, std::string name, Builder build);
    bool hasScene(int buildIndex) const { return _scenes.count(buildIndex) != 0; }
    int sceneCount() const { return static_cast<int>(_scenes.size()); }

    // Static surface for game code: the current engine's loader.
    static void loadScene(int buildIndex);

    void requestLoad(int buildIndex);
    bool loadPending() const { return _pending.has_value(); }
    int activeSceneIndex() const { return _active; }
    const std::string& activeSceneName() const;
    int loadsCompleted() const { return _loadsCompleted; }

private:
    friend class Engine;
    // Run by the engine: unloads the old scene and builds the requested one.
    // False when nothing was pending or the index is unknown.
    bool performPendingLoad(const std::function<void()>& unloadOld);

    struct Entry {
        std::string name;
        Builder build;
    };
    std::map<int, Entry> _scenes;
    std::optional<int> _pending;
    int _active = -1;
    int _loadsCompleted = 0;
};

}  // namespace platform
