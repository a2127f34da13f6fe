#pragma once
// Multicast event: handlers run synchronously in subscription order. A raise
// walks the handlers present when it began: one added during the raise waits
// for the next raise, one removed during it is still called this time.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>

namespace platform {

class EventHandle {
public:
    EventHandle() = default;
    explicit operator bool() const { return _id != 0; }
    bool operator==(const EventHandle&) const = default;

private:
    template <class...>
    friend class Event;
    explicit EventHandle(std::uint64_t id) : _id(id) {}
    std::uint64_t _id = 0;
};

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    EventHandle add(Handler handler) {
        _entries.push_back({++_lastId, std::move(handler)});
        return EventHandle(_lastId);
    }

    // Removing a handle that is not subscribed does nothing.
    void remove(EventHandle handle) {
        for (auto& entry : _entries) {
            if (entry.id == handle._id && !entry.removed) {
                entry.removed = true;
                entry.removedAtRaise = _raiseSerial;
                ++_removedCount;
                break;
            }
        }
        compactIfIdle();
    }

    void raise(Args... args) {
        const std::size_t count = _entries.size();
        const std::uint64_t serial = ++_raiseSerial;
        ++_raiseDepth;
        for (std::size_t i = 0; i < count; ++i) {
            // Deque elements stay put while handlers subscribe more.
            auto& entry = _entries[i];
            if (entry.removed && entry.removedAtRaise < serial) continue;
            const std::uint64_t outer = _current;
            _current = entry.id;
            entry.handler(args...);
            _current = outer;
        }
        --_raiseDepth;
        compactIfIdle();
    }

    // The handle of the handler running right now, so a one-shot handler can remove itself.
    EventHandle currentHandle() const { return EventHandle(_current); }

    bool empty() const { return _entries.size() == _removedCount; }
    std::size_t size() const { return _entries.size() - _removedCount; }

private:
    struct Entry {
        std::uint64_t id;
        Handler handler;
        bool removed = false;
        std::uint64_t removedAtRaise = 0;  // serial of the newest raise when removed
    };

    void compactIfIdle() {
        if (_raiseDepth > 0 || _removedCount == 0) return;
        std::erase_if(_entries, [](const Entry& e) { return e.removed; });
        _removedCount = 0;
    }

    std::deque<Entry> _entries;
    std::uint64_t _lastId = 0;
    std::uint64_t _current = 0;
    std::uint64_t _raiseSerial = 0;
    std::size_t _removedCount = 0;
    int _raiseDepth = 0;
};

}  // namespace platform
