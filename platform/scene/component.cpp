/*
 * Answers through the owning object, whose pointer is still null while a component's constructor
 * runs, so call these later.
 */
#include "platform/scene/component.hpp"

#include "platform/scene/scene_object.hpp"

namespace platform {

Transform& Component::transform() const { return _owner->transform(); }

const std::string& Component::name() const { return _owner->name(); }

bool Component::isActiveAndEnabled() const { return _enabled && _owner->activeInHierarchy(); }

}  // namespace platform
