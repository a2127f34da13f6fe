#pragma once
// A scripted pointer source: tests and the headless simulator (its events
// file is read by the launcher) drive input with it. Immediate events take
// effect at the next frame start; scheduled ones at the first frame whose
// unscaled time has reached theirs. Positions are pixels with the origin at
// the bottom-left corner.

#include <cstddef>
#include <vector>

#include <glm/glm.hpp>

#include "platform/input/pointer_event.hpp"

namespace platform {

class InputState;

class ScriptedInput {
public:
    explicit ScriptedInput(InputState& target) : _target(&target) {}

    void press(glm::vec2 position, int button = 0);
    void move(glm::vec2 position);
    // Moves to `position` first, so the release point counts as movement.
    void release(glm::vec2 position, int button = 0);
    void scroll(glm::vec2 steps);
    void back();  // the back button
    void touchBegin(int fingerId, glm::vec2 position);
    void touchMove(int fingerId, glm::vec2 position);
    void touchEnd(int fingerId, glm::vec2 position);
    void touchCancel(int fingerId);
    void push(const PointerEvent& event);

    void schedule(double seconds, const PointerEvent& event);
    std::size_t scheduledCount() const { return _scheduled.size() - _next; }
    void clearScheduled();

    // Hands every scheduled event due by `unscaledTime` to `apply`, in time order.
    template <class Apply>
    void takeDue(double unscaledTime, Apply&& apply) {
        while (_next < _scheduled.size() && _scheduled[_next].time <= unscaledTime + kTimeSlack) {
            apply(_scheduled[_next].event);
            ++_next;
        }
    }

private:
    // Frame times are sums of float deltas; an event meant for a frame must not slip to the next.
    static constexpr double kTimeSlack = 1e-4;
    struct Timed {
        double time;
        PointerEvent event;
    };
    InputState* _target;
    std::vector<Timed> _scheduled;  // sorted by time, stable
    std::size_t _next = 0;
};

}  // namespace platform
