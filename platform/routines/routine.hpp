#pragma once
// A routine: a resumable function stepped once per resume by a routine host.
// Its body starts with SKYDIVE_ROUTINE, which names it, and each step ends at a
// co_yield of what it waits for:
//
//   Routine Poller::pollRoutine() {
//       SKYDIVE_ROUTINE;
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

#include "platform/routines/async_operation.hpp"

// The first statement of every routine body: it hands the routine its function's
// full signature (the compiler's own spelling of it, which every compiler has, unlike
// std::source_location) and returns to the caller, before anything else of the body
// has run. A routine that starts without it stops the program at its first step.
#define SKYDIVE_ROUTINE \
    co_yield ::platform::RoutineName { __PRETTY_FUNCTION__ }

namespace platform {

class Routine;

struct RoutineName {
    const char* signature;
};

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

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    // The body runs at the call up to SKYDIVE_ROUTINE, its first statement.
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_always yield_value(RoutineName name) noexcept {
        named(name.signature);
        return {};
    }
    std::suspend_always final_suspend() noexcept {
        if (!signature) unnamed();
        return {};
    }
    std::suspend_always yield_value(Wait w) {
        if (!signature) unnamed();
        current = std::move(w);
        return {};
    }
    std::suspend_always yield_value(std::nullptr_t) { return yield_value(Wait::nextFrame()); }
    std::suspend_always yield_value(Routine nested) { return yield_value(Wait::routine(std::move(nested))); }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    // Stores the signature in one spelling for every compiler.
    void named(const char* compilerSignature);
    // A body that did not start with SKYDIVE_ROUTINE has no key: stops the program.
    [[noreturn]] static void unnamed();

    const char* signature = nullptr;
    std::string spelled;  // the signature respelled, when the compiler's spelling differs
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
