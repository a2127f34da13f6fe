#pragma once
// For components an object carries at most one of, set up by static helpers
// that may be called on an object many times.

#include "platform/scene/scene_object.hpp"

namespace platform {

// The object's component of type T, added when it has none.
template <class T>
T& getOrAddComponent(SceneObject& object) {
    if (T* found = object.getComponent<T>()) return *found;
    return object.addComponent<T>();
}

}  // namespace platform
