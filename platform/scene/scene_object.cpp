/*
 * Ties scene objects to their world: creation and lookup go to the current engine's world,
 * destruction to the object's own. Activity and load survival are worked out on demand by walking
 * up the transform parents.
 */
#include "platform/scene/scene_object.hpp"

#include "platform/engine/engine.hpp"
#include "platform/scene/world.hpp"

namespace platform {

SceneObject& SceneObject::create(std::string name) {
    return Engine::current().world().createObject(std::move(name));
}

void SceneObject::destroy(SceneObject& object) { object._world->requestDestroy(object); }

void SceneObject::destroy(Component& component) { component.sceneObject()._world->requestDestroy(component); }

SceneObject* SceneObject::find(std::string_view name) { return Engine::current().world().find(name); }

SceneObject* SceneObject::findWithTag(std::string_view tag) {
    return Engine::current().world().findWithTag(tag);
}

SceneObject::SceneObject(World& world, std::string name) : _world(&world), _name(std::move(name)) {}

SceneObject::~SceneObject() = default;

bool SceneObject::activeInHierarchy() const {
    for (const Transform* t = &_transform; t; t = t->parent()) {
        if (!t->sceneObject()._active) return false;
    }
    return true;
}

void SceneObject::setActive(bool active) {
    if (_active == active) return;
    _active = active;
    // Wakes components here and below that have not been awoken yet; those already awoken are not
    // awoken again.
    if (active) _world->onActivated(*this);
}

void SceneObject::dontDestroyOnLoad() {
    // Only whole hierarchies survive: the flag sits on the root.
    SceneObject* root = this;
    while (root->_transform.parent()) root = &root->_transform.parent()->sceneObject();
    root->_survivesLoad = true;
}

// Reads the current root's flag, so moving the object under another root can change the answer.
bool SceneObject::survivesSceneLoad() const {
    const SceneObject* root = this;
    while (root->_transform.parent()) root = &root->_transform.parent()->sceneObject();
    return root->_survivesLoad;
}

void SceneObject::attach(std::unique_ptr<Component> component) {
    component->_owner = this;
    Component& added = *component;
    // Marks a late arrival on a dying object, so the world does not awake it.
    if (_destroying) added._destroying = true;
    _components.push_back(std::move(component));
    // Comes last because it may call awake at once, which can already use the owner and find this
    // component.
    _world->onComponentAdded(added);
}

}  // namespace platform
