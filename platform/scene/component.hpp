#pragma once
// A behaviour attached to a scene object. The engine calls the hooks; a
// component overrides the ones it needs.

#include <string>

#include "platform/core/object_ref.hpp"

namespace platform {

class Collider;
class SceneObject;
class Transform;
class World;

class Component {
public:
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    SceneObject& sceneObject() const { return *_owner; }
    Transform& transform() const;
    const std::string& name() const;

    bool enabled() const { return _enabled; }
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isActiveAndEnabled() const;
    // True from the request to destroy this component (or its object) on.
    bool isDestroying() const { return _destroying; }

    template <class T>
    T* getComponent() const;

    const Lifetime& lifetime() const { return _lifetime; }

protected:
    Component() = default;

    virtual void awake() {}                        // creation
    virtual void start() {}                        // before the first frame step
    virtual void update() {}                       // every frame
    virtual void lateUpdate() {}                   // every frame, after routines
    virtual void fixedUpdate() {}                  // every fixed step
    virtual void onTriggerEnter(Collider& /*other*/) {}
    virtual void onApplicationPause(bool /*paused*/) {}
    virtual void onApplicationFocus(bool /*hasFocus*/) {}
    virtual void onApplicationQuit() {}
    virtual void onDestroy() {}

private:
    friend class World;
    friend class SceneObject;

    SceneObject* _owner = nullptr;
    Lifetime _lifetime;
    bool _enabled = true;
    bool _awoken = false;
    bool _started = false;
    bool _destroying = false;
};

}  // namespace platform
