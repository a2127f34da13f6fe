#pragma once
// The toolkit's completion callbacks: plain, or parameterised with the scene object that
// carries the component and an int chosen by the caller. The callbacks belong to the caller;
// a component holds them until it is gone.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace platform {
class SceneObject;
}

namespace toolkit {

// A callback slot with the semantics of an immutable delegate: a callback may re-arm or clear
// the slot it was called from while it runs, and the running closure lives on until it
// returns. Assigning allocates (once, at set-up); calling never does.
template <class... Args>
class SharedCallback {
public:
    SharedCallback() = default;
    SharedCallback(std::nullptr_t) {}  // NOLINT: "no callback", as for std::function

    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, SharedCallback> &&
             std::is_invocable_v<std::remove_cvref_t<F>&, Args...>)
        SharedCallback(F&& function)  // NOLINT: implicit from any matching callable is the point
    {
        Function wrapped(std::forward<F>(function));
        if (wrapped) _function = std::make_shared<const Function>(std::move(wrapped));
    }

    explicit operator bool() const { return _function != nullptr; }

    void operator()(Args... args) const {
        if (!_function) return;
        const auto running = _function;  // keeps the closure alive should the slot change
        (*running)(std::forward<Args>(args)...);
    }

private:
    using Function = std::function<void(Args...)>;
    std::shared_ptr<const Function> _function;
};

using Callback = SharedCallback<>;
using ParameterCallback = SharedCallback<platform::SceneObject&, std::int32_t>;

}  // namespace toolkit
