#pragma once
// Base of components of which one instance may be live. The first instance is
// found (by Instance or by its own creation) and initialized through OnAwake,
// exactly once; a later duplicate destroys its whole scene object on creation,
// and from then on the engine runs none of its hooks (no start, no update).
//
//   class NvxGmController : public NuvixUtils::SingletonBehaviour<NvxGmController> {
//   protected:
//       void OnAwake() override { ... }
//   };

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "platform/core/console.hpp"
#include "platform/core/object_ref.hpp"
#include "platform/engine/engine.hpp"
#include "platform/scene/component.hpp"
#include "platform/scene/scene_object.hpp"

namespace NuvixUtils {

template <class T>
class SingletonBehaviour : public platform::Component {
public:
    // The live instance; searches the loaded scenes when none is stored (or
    // the stored one was destroyed) and initializes what it finds. Null, with
    // an error, when the scenes hold none.
    static T* Instance() {
        auto& slot = platform::Engine::current().service<Slot>();
        if (!slot.instance) {
            slot.instance = findActive();
            if (T* found = slot.instance.get()) {
                static_cast<SingletonBehaviour*>(found)->OnAwake();
            } else {
                platform::Console::error("An instance of " + fullTypeName() +
                                         " is needed in the scene, but there is none.");
            }
        }
        return slot.instance.get();
    }
    static void SetInstance(T* instance) { platform::Engine::current().service<Slot>().instance = instance; }

protected:
    SingletonBehaviour() = default;

    // Initialization of the one live instance; runs once.
    virtual void OnAwake() = 0;

    void awake() final {
        if (Instance() != static_cast<T*>(this)) platform::SceneObject::destroy(sceneObject());
    }

private:
    struct Slot {
        platform::ObjectRef<T> instance;
    };

    static T* findActive() {
        for (const auto& object : platform::Engine::current().world().objects()) {
            if (object->isDestroying() || !object->activeInHierarchy()) continue;
            if (T* component = object->template getComponent<T>()) return component;
        }
        return nullptr;
    }

    // "Namespace::Class", as the error names it.
    static std::string fullTypeName() {
        int status = 0;
        std::unique_ptr<char, void (*)(void*)> name(
            abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status), std::free);
        return status == 0 && name ? std::string(name.get()) : std::string(typeid(T).name());
    }
};

}  // namespace NuvixUtils
