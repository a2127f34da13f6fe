#pragma once
// Every live scene object and the order in which their components run.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Collider;
class Component;
class SceneObject;

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    SceneObject& createObject(std::string name);
    void requestDestroy(SceneObject& object);
    void requestDestroy(Component& component);

    SceneObject* find(std::string_view name) const;
    SceneObject* findWithTag(std::string_view tag) const;
    const std::vector<std::unique_ptr<SceneObject>>& objects() const { return _objects; }
    // Components added since the world began: a frame that adds one (a fade, a timer, a
    // prop) made something new, which tools tell apart from steady frames by this.
    std::size_t componentsAdded() const { return _componentsAdded; }

    // Calls fn for every live component of an active object, in creation order.
    void forEachActive(const std::function<void(Component&)>& fn);

    // Destroys every object that does not survive scene loads, now.
    void unloadScene();
    // Destroys everything, now.
    void clear();

private:
    // The engine runs the frame phases, in this order, and the notifications; physics
    // delivers triggers; a scene object reports its new components and its activation.
    friend class Engine;
    friend class PhysicsWorld;
    friend class SceneObject;

    void fixedUpdate();
    void startPending();
    void update();
    void lateUpdate();
    void flushDestroyed();

    void broadcastPause(bool paused);
    void broadcastFocus(bool hasFocus);
    void broadcastQuit();
    void deliverTriggerEnter(Component& receiver, Collider& other);

    void onComponentAdded(Component& component);
    void onActivated(SceneObject& object);

    void awakeIfActive(Component& component);
    void destroyNow(SceneObject& object);
    void endComponent(Component& component);
    // Drops ended objects and components in one sweep each, unless a pass is walking them.
    void compact();
    template <class Fn>
    void forEachLive(Fn&& fn);
    // Visits only the components `wanted` picks; it sees the component alone, so the
    // others cost no look at their scene object.
    template <class Wanted, class Fn>
    void forEachLive(Wanted&& wanted, Fn&& fn);

    // Both in creation order. Destruction leaves ended objects and null components in
    // place and compact() sweeps them once, so ending n objects costs O(n), not O(n^2).
    std::vector<std::unique_ptr<SceneObject>> _objects;
    std::vector<Component*> _components;
    std::size_t _componentsAdded = 0;
    std::vector<SceneObject*> _pendingObjects;
    std::vector<Component*> _pendingComponents;
    std::vector<Component*> _destroyScratch;
    std::vector<std::unique_ptr<SceneObject>> _graveyard;  // ended objects on their way out
    int _passes = 0;  // component passes running; compaction waits for them
    bool _needsCompaction = false;
};

}  // namespace platform
