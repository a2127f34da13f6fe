#include "platform/scene/world.hpp"

#include <algorithm>
#include <utility>

#include "platform/scene/component.hpp"
#include "platform/scene/scene_object.hpp"

namespace platform {

namespace {

// Counts a walk over the world's lists for as long as it lasts, however it ends.
class PassGuard {
public:
    explicit PassGuard(int& passes) : _passes(passes) { ++_passes; }
    ~PassGuard() { --_passes; }
    PassGuard(const PassGuard&) = delete;
    PassGuard& operator=(const PassGuard&) = delete;

private:
    int& _passes;
};

}  // namespace

World::World() {
    _graveyard.reserve(64);
    _components.reserve(1024);
    _pendingObjects.reserve(64);
    _pendingComponents.reserve(64);
    _destroyScratch.reserve(64);
}

World::~World() { clear(); }

SceneObject& World::createObject(std::string name) {
    _objects.push_back(std::make_unique<SceneObject>(*this, std::move(name)));
    return *_objects.back();
}

void World::onComponentAdded(Component& component) {
    ++_componentsAdded;
    // An ended object waits only for its memory to go: what is added to it never runs.
    if (component.sceneObject()._ended) return;
    component._slot = _components.size();
    _components.push_back(&component);
    awakeIfActive(component);
}

void World::awakeIfActive(Component& component) {
    if (component._awoken || component._destroying || !component.sceneObject().activeInHierarchy()) return;
    component._awoken = true;
    component.awake();
}

void World::onActivated(SceneObject& object) {
    if (!object.activeInHierarchy()) return;
    for (std::size_t i = 0; i < object._components.size(); ++i) awakeIfActive(*object._components[i]);
    for (Transform* child : object.transform().children()) onActivated(child->sceneObject());
}

void World::requestDestroy(SceneObject& object) {
    if (object._destroying) return;
    object._destroying = true;
    for (auto& c : object._components) c->_destroying = true;
    for (Transform* child : object.transform().children()) requestDestroy(child->sceneObject());
    _pendingObjects.push_back(&object);
}

void World::requestDestroy(Component& component) {
    if (component._destroying) return;
    component._destroying = true;
    _pendingComponents.push_back(&component);
}

SceneObject* World::find(std::string_view name) const {
    for (const auto& o : _objects) {
        if (!o->_destroying && o->name() == name && o->activeInHierarchy()) return o.get();
    }
    return nullptr;
}

SceneObject* World::findWithTag(std::string_view tag) const {
    for (const auto& o : _objects) {
        if (!o->_destroying && o->tag() == tag && o->activeInHierarchy()) return o.get();
    }
    return nullptr;
}

template <class Wanted, class Fn>
void World::forEachLive(Wanted&& wanted, Fn&& fn) {
    // Components added during this pass wait for the next one. A component whose
    // destruction was asked takes no further part: only its onDestroy runs.
    const std::size_t count = _components.size();
    const PassGuard pass(_passes);
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = _components[i];
        if (c == nullptr || !c->_awoken || !c->_enabled || c->_destroying || !wanted(*c)) continue;
        if (!c->sceneObject().activeInHierarchy()) continue;
        fn(*c);
    }
}

template <class Fn>
void World::forEachLive(Fn&& fn) {
    forEachLive([](const Component&) { return true; }, std::forward<Fn>(fn));
}

void World::fixedUpdate() {
    forEachLive([](const Component& c) { return c._started && (c._hooks & Component::kFixedUpdateHook); },
                [](Component& c) { c.fixedUpdate(); });
}

void World::startPending() {
    forEachLive([](const Component& c) { return !c._started; },
                [](Component& c) {
                    c._started = true;
                    c.start();
                });
}

void World::update() {
    forEachLive([](const Component& c) { return c._started && (c._hooks & Component::kUpdateHook); },
                [](Component& c) { c.update(); });
}

void World::lateUpdate() {
    forEachLive([](const Component& c) { return c._started && (c._hooks & Component::kLateUpdateHook); },
                [](Component& c) { c.lateUpdate(); });
}

void World::broadcastPause(bool paused) {
    forEachLive([paused](Component& c) { c.onApplicationPause(paused); });
}

void World::broadcastFocus(bool hasFocus) {
    forEachLive([hasFocus](Component& c) { c.onApplicationFocus(hasFocus); });
}

void World::broadcastQuit() {
    forEachLive([](Component& c) { c.onApplicationQuit(); });
}

void World::deliverTriggerEnter(Component& receiver, Collider& other) {
    if (receiver._awoken && receiver._enabled && !receiver._destroying &&
        receiver.sceneObject().activeInHierarchy()) {
        receiver.onTriggerEnter(other);
    }
}

void World::forEachActive(const std::function<void(Component&)>& fn) { forEachLive(fn); }

void World::endComponent(Component& component) {
    component._destroying = true;
    const bool awoken = component._awoken;
    component._awoken = false;
    if (awoken) component.onDestroy();
    component._lifetime.end();
    _components[component._slot] = nullptr;
    _needsCompaction = true;
}

void World::destroyNow(SceneObject& object) {
    object._destroying = true;
    object._ended = true;
    // Children first, as they hang off this object's transform; the last one first, which
    // leaves its parent's list at no cost.
    while (!object.transform().children().empty()) {
        destroyNow(object.transform().children().back()->sceneObject());
    }
    for (std::size_t i = 0; i < object._components.size(); ++i) endComponent(*object._components[i]);
    object.transform().setParent(nullptr, false);
    object._lifetime.end();
    _needsCompaction = true;
}

void World::flushDestroyed() {
    // onDestroy may request further destruction; keep going until nothing is pending.
    while (!_pendingComponents.empty() || !_pendingObjects.empty()) {
        if (!_pendingComponents.empty()) {
            _destroyScratch.swap(_pendingComponents);
            for (Component* c : _destroyScratch) {
                SceneObject& owner = c->sceneObject();
                // A component of an object on its way out ends with it.
                if (owner._destroying) continue;
                endComponent(*c);
                std::erase_if(owner._components, [c](const auto& p) { return p.get() == c; });
            }
            _destroyScratch.clear();
        }
        if (!_pendingObjects.empty()) {
            SceneObject* object = _pendingObjects.back();
            _pendingObjects.pop_back();
            // Ended objects stay in memory until compaction, which waits for this list to empty.
            if (!object->_ended) destroyNow(*object);
        }
    }
    compact();
}

void World::compact() {
    if (!_needsCompaction || _passes > 0 || !_pendingObjects.empty() || !_pendingComponents.empty()) return;
    _needsCompaction = false;
    std::erase(_components, nullptr);
    for (std::size_t i = 0; i < _components.size(); ++i) _components[i]->_slot = i;
    // A component's destructor may reach the world again: the ended objects leave the list
    // first, and go while a pass is counted, so nothing compacts under them.
    for (auto& o : _objects) {
        if (o->_ended) _graveyard.push_back(std::move(o));
    }
    if (_graveyard.empty()) return;
    std::erase(_objects, nullptr);
    const PassGuard pass(_passes);
    _graveyard.clear();
}

void World::unloadScene() {
    flushDestroyed();
    std::vector<SceneObject*> doomed;
    for (const auto& o : _objects) {
        if (o->transform().parent() == nullptr && !o->_survivesLoad && !o->_ended) doomed.push_back(o.get());
    }
    {
        const PassGuard pass(_passes);  // `doomed` holds raw pointers: nothing is freed meanwhile
        for (SceneObject* o : doomed) {
            if (!o->_ended) destroyNow(*o);
        }
    }
    flushDestroyed();
}

void World::clear() {
    flushDestroyed();
    // onDestroy may create objects: go again until a sweep finds none left.
    for (bool found = true; found;) {
        found = false;
        for (std::size_t i = _objects.size(); i-- > 0;) {
            SceneObject* root = _objects[i].get();
            if (root->_ended) continue;
            while (root->transform().parent()) root = &root->transform().parent()->sceneObject();
            destroyNow(*root);
            found = true;
        }
    }
    _pendingObjects.clear();
    _pendingComponents.clear();
    _components.clear();
    _needsCompaction = false;
    // Out of the world before their memory goes, as a destructor may look at it.
    std::vector<std::unique_ptr<SceneObject>> ended = std::move(_objects);
    _objects.clear();
}

}  // namespace platform
