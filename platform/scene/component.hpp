#pragma once
// A behaviour attached to a scene object. The engine calls the hooks; a
// component overrides the ones it needs. The base hooks do nothing, and the
// world does not even visit a component for a per-frame hook its class leaves
// alone, so idle hooks cost nothing per frame.

#include <concepts>
#include <cstddef>
#include <cstdint>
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
    // True from the request to destroy this component (or its object) on; from then
    // on the engine calls none of its hooks but onDestroy.
    bool isDestroying() const { return _destroying; }

    template <class T>
    T* getComponent() const;

    const Lifetime& lifetime() const { return _lifetime; }

protected:
    Component() = default;

    virtual void awake() {}        // creation
    virtual void start() {}        // before the first frame step
    virtual void update() {}       // every frame
    virtual void lateUpdate() {}   // every frame, after routines
    virtual void fixedUpdate() {}  // every fixed step
    virtual void onTriggerEnter(Collider& /*other*/) {}
    virtual void onApplicationPause(bool /*paused*/) {}
    virtual void onApplicationFocus(bool /*hasFocus*/) {}
    virtual void onApplicationQuit() {}
    virtual void onDestroy() {}

private:
    friend class World;
    friend class SceneObject;

    enum : std::uint8_t {
        kFixedUpdateHook = 1,
        kUpdateHook = 2,
        kLateUpdateHook = 4,
        kAllHooks = kFixedUpdateHook | kUpdateHook | kLateUpdateHook,
    };
    // The per-frame hooks T declares (or inherits from a class between it and Component).
    // An override that cannot be named from here (protected or private in T) counts as one.
    template <class T>
    static constexpr std::uint8_t hooksOf() {
        using Base = void (Component::*)();
        std::uint8_t hooks = 0;
        if constexpr (!requires {
                          { &T::fixedUpdate } -> std::same_as<Base>;
                      }) {
            hooks |= kFixedUpdateHook;
        }
        if constexpr (!requires {
                          { &T::update } -> std::same_as<Base>;
                      })
            hooks |= kUpdateHook;
        if constexpr (!requires {
                          { &T::lateUpdate } -> std::same_as<Base>;
                      }) {
            hooks |= kLateUpdateHook;
        }
        return hooks;
    }

    SceneObject* _owner = nullptr;
    std::size_t _slot = 0;  // index in the world's run order, so ending it costs no search
    Lifetime _lifetime;
    bool _enabled = true;
    bool _awoken = false;
    bool _started = false;
    bool _destroying = false;
    std::uint8_t _hooks = kAllHooks;
};

}  // namespace platform
