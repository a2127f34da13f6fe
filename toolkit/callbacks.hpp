#pragma once
// The toolkit's completion callbacks: plain, or parameterised with the scene object that
// carries the component and an int chosen by the caller. The callbacks belong to the caller;
// a component holds them until it is gone.

#include <cstdint>
#include <functional>
#include <utility>

namespace platform {
class SceneObject;
}

namespace toolkit {

using Callback = std::function<void()>;
using ParameterCallback = std::function<void(platform::SceneObject& object, std::int32_t parameter)>;

// Calls the callback held in `slot`, if any. The callback may re-arm its own component and so
// overwrite the slot while it runs; the running closure is moved aside first so that it is
// not destroyed under its own feet. Moving a std::function never allocates.
template <class Function, class... Args>
void invokeHeld(Function& slot, Args&&... args)
{
    if (!slot) return;
    Function running = std::move(slot);
    slot = nullptr;
    running(std::forward<Args>(args)...);
    if (!slot) slot = std::move(running);
}

}  // namespace toolkit
