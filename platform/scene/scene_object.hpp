#pragma once
// A node of the scene: name, tag, active flag, transform and components.
// Objects live in the engine's world; create and destroy them through it.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/object_ref.hpp"
#include "platform/scene/component.hpp"
#include "platform/scene/transform.hpp"

namespace platform {

class SceneObject {
public:
    // Creates an object in the current engine's world.
    static SceneObject& create(std::string name = "SceneObject");
    // Destruction takes effect after the current frame's updates.
    static void destroy(SceneObject& object);
    static void destroy(Component& component);
    static SceneObject* find(std::string_view name);  // first active object with that name
    static SceneObject* findWithTag(std::string_view tag);

    SceneObject(World& world, std::string name);
    ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    const std::string& name() const { return _name; }
    void setName(std::string name) { _name = std::move(name); }
    const std::string& tag() const { return _tag; }
    void setTag(std::string tag) { _tag = std::move(tag); }
    bool compareTag(std::string_view tag) const { return _tag == tag; }

    bool activeSelf() const { return _active; }
    bool activeInHierarchy() const;
    void setActive(bool active);

    // Keeps this object (and its children) when another scene loads.
    void dontDestroyOnLoad();
    bool survivesSceneLoad() const;
    bool isDestroying() const { return _destroying; }

    Transform& transform() { return _transform; }
    const Transform& transform() const { return _transform; }
    World& world() const { return *_world; }

    template <class T, class... Args>
    T& addComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        owned->Component::_hooks = Component::hooksOf<T>();
        T& component = *owned;
        attach(std::move(owned));
        return component;
    }

    template <class T>
    T* getComponent() const {
        for (const auto& c : _components) {
            if (c->_destroying) continue;
            if (auto* typed = dynamic_cast<T*>(c.get())) return typed;
        }
        return nullptr;
    }

    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> found;
        for (const auto& c : _components) {
            if (auto* typed = dynamic_cast<T*>(c.get()); typed && !c->_destroying) found.push_back(typed);
        }
        return found;
    }

    // Depth first over this object and its descendants.
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (T* own = getComponent<T>()) return own;
        for (Transform* child : _transform.children()) {
            if (T* found = child->sceneObject().template getComponentInChildren<T>(includeInactive))
                return found;
        }
        return nullptr;
    }

    const std::vector<std::unique_ptr<Component>>& components() const { return _components; }
    const Lifetime& lifetime() const { return _lifetime; }

private:
    friend class World;
    void attach(std::unique_ptr<Component> component);

    World* _world;
    std::string _name;
    std::string _tag = "Untagged";
    Transform _transform{*this};
    std::vector<std::unique_ptr<Component>> _components;
    Lifetime _lifetime;
    bool _active = true;
    bool _survivesLoad = false;
    bool _destroying = false;
    bool _ended = false;  // destroyed; its memory goes when the world next compacts
};

template <class T>
T* Component::getComponent() const {
    return _owner->getComponent<T>();
}

}  // namespace platform
