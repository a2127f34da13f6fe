#pragma once
// A reference to an engine object that knows when the object is gone, so a
// service can hold a component without owning it.

#include <memory>

namespace platform {

class Lifetime {
public:
    Lifetime() : _token(std::make_shared<char>(0)) {}
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
    std::weak_ptr<char> watch() const { return _token; }
    void end() { _token.reset(); }

private:
    std::shared_ptr<char> _token;
};

template <class T>
class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(T* object)  // NOLINT: implicit from a live object is the point
        : _object(object), _life(object ? object->lifetime().watch() : std::weak_ptr<char>{}) {}

    T* get() const { return _life.expired() ? nullptr : _object; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const T* other) const { return get() == other; }

private:
    T* _object = nullptr;
    std::weak_ptr<char> _life;
};

}  // namespace platform
