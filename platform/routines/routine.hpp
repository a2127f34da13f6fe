#pragma once
// A routine: a resumable function stepped once per resume by a routine host.
// Each step ends at a co_yield of what it waits for:
//
//   Routine Poller::pollRoutine() {
//       for (;;) {
//           poll();
//           co_yield Wait::realSeconds(1.0f);
//       }
//   }
//
// `co_yield nullptr` (or Wait::nextFrame()) resumes next frame; yielding a
// Routine runs it and resumes when it has finished.

#include <coroutine>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#if __has_include(<source_location>)
#include <source_location>
#endif

#include "platform/routines/async_operation.hpp"

namespace platform {

class Routine;

class Wait {
public:
    enum class Kind { NextFrame, GameSeconds, RealSeconds, Operation, Routine };

    static Wait nextFrame() { return Wait(Kind::NextFrame); }
    static Wait seconds(float s) {  // game time: follows the time scale
        Wait w(Kind::GameSeconds);
        w._seconds = s;
        return w;
    }
    static Wait realSeconds(float s) {
        Wait w(Kind::RealSeconds);
        w._seconds = s;
        return w;
    }
    static Wait until(const AsyncOperation& operation) {
        Wait w(Kind::Operation);
        w._operation = &operation;
        return w;
    }
    static Wait routine(Routine nested);

    Wait() = default;
    Kind kind() const { return _kind; }
    float secondsToWait() const { return _seconds; }
    const AsyncOperation* operation() const { return _operation; }
    Routine* nested() const { return _nested.get(); }
    std::unique_ptr<Routine> takeNested() { return std::move(_nested); }

private:
    explicit Wait(Kind kind) : _kind(kind) {}
    Kind _kind = Kind::NextFrame;
    float _seconds = 0.0f;
    const AsyncOperation* _operation = nullptr;
    std::unique_ptr<Routine> _nested;
};

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : _handle(h) {}
    Routine(Routine&& other) noexcept : _handle(std::exchange(other._handle, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            reset();
            _handle = std::exchange(other._handle, {});
        }
        return *this;
    }
    ~Routine() { reset(); }

    bool valid() const { return static_cast<bool>(_handle); }
    explicit operator bool() const { return valid(); }
    bool done() const { return !_handle || _handle.done(); }

    // Runs the next step. False once the routine has ended; an exception
    // thrown by the routine's body comes out of here.
    bool moveNext();
    Wait& current();

    // The routine function's identity: the class it is declared in, its own
    // name, and its parameter list with qualifiers ("(int) const"), which tells
    // overloads apart. Every routine made by the same function has the same identity.
    std::string_view declaringClass() const;
    std::string_view functionName() const;
    std::string_view parameters() const;

private:
    void reset() {
        if (_handle) _handle.destroy();
        _handle = {};
    }
    Handle _handle;
};

struct Routine::promise_type {
    promise_type() = default;
    // A non-static member routine hands its object over as the first argument:
    // that tells a class from a namespace, which the function's name cannot.
    template <class First, class... Rest>
    explicit promise_type(First& /*first*/, Rest&... /*rest*/) noexcept : firstParameter(&typeid(First)) {}

    // The default argument is evaluated in the routine function itself, which
    // names it with its full signature.
#if defined(__cpp_lib_source_location)
    Routine get_return_object(std::source_location where = std::source_location::current()) {
        signature = where.function_name();
        return Routine(Handle::from_promise(*this));
    }
#else
    // Without std::source_location (clang 14 with libstdc++ 12) nothing names the
    // function, and every routine would get an empty key: no routine compiles.
    template <class NoSourceLocation = void>
    Routine get_return_object() {
        static_assert(sizeof(NoSourceLocation*) == 0,
                      "a routine needs std::source_location to name its function");
        return Routine();
    }
#endif
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    std::suspend_always yield_value(Wait w) {
        current = std::move(w);
        return {};
    }
    std::suspend_always yield_value(std::nullptr_t) { return yield_value(Wait::nextFrame()); }
    std::suspend_always yield_value(Routine nested) { return yield_value(Wait::routine(std::move(nested))); }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    const char* signature = "";
    const std::type_info* firstParameter = nullptr;
    Wait current;
    std::exception_ptr error;
};

inline Wait Wait::routine(Routine nested) {
    Wait w(Kind::Routine);
    w._nested = std::make_unique<Routine>(std::move(nested));
    return w;
}

inline bool Routine::moveNext() {
    if (done()) return false;
    _handle.promise().current = Wait::nextFrame();
    _handle.resume();
    if (auto error = std::exchange(_handle.promise().error, nullptr)) std::rethrow_exception(error);
    return !_handle.done();
}

inline Wait& Routine::current() { return _handle.promise().current; }

}  // namespace platform
