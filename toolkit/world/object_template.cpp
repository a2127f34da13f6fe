/*
 * Creates a named object, lets the stored recipe fill it, and only then attaches it to the parent.
 */
#include "toolkit/world/object_template.hpp"

#include <utility>

#include "platform/scene/scene_object.hpp"

namespace toolkit {

ObjectTemplate::ObjectTemplate(std::string name, Build build)
    : _name(std::move(name)), _build(std::move(build)) {}

platform::SceneObject& ObjectTemplate::instantiate(platform::SceneObject* parent) const {
    platform::SceneObject& instance = platform::SceneObject::create(_name);
    if (_build) {
        _build(instance);
    }
    // The pose set by the recipe is local, so attaching must not convert it to preserve a world
    // pose.
    if (parent != nullptr) {
        instance.transform().setParent(&parent->transform(), false);
    }
    return instance;
}

}  // namespace toolkit
