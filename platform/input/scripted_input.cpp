/*
 * Builds pointer events for a script and sends them one of two ways. Immediate calls pass through
 * push() into the target's queue, while schedule() keeps timed events here, sorted, until
 * InputState::beginFrame() draws the due ones through takeDue().
 */
#include "platform/input/scripted_input.hpp"

#include <algorithm>

#include "platform/input/input.hpp"

namespace platform {

void ScriptedInput::push(const PointerEvent& event) { _target->enqueue(event); }

void ScriptedInput::press(glm::vec2 position, int button) {
    push({PointerAction::Press, position, button, 0, {}});
}

void ScriptedInput::move(glm::vec2 position) { push({PointerAction::Move, position, 0, 0, {}}); }

void ScriptedInput::release(glm::vec2 position, int button) {
    push({PointerAction::Release, position, button, 0, {}});
}

void ScriptedInput::scroll(glm::vec2 steps) { push({PointerAction::Scroll, {}, 0, 0, steps}); }

void ScriptedInput::back() { push({PointerAction::Back, {}, 0, 0, {}}); }

void ScriptedInput::touchBegin(int fingerId, glm::vec2 position) {
    push({PointerAction::TouchBegin, position, 0, fingerId, {}});
}

void ScriptedInput::touchMove(int fingerId, glm::vec2 position) {
    push({PointerAction::TouchMove, position, 0, fingerId, {}});
}

void ScriptedInput::touchEnd(int fingerId, glm::vec2 position) {
    push({PointerAction::TouchEnd, position, 0, fingerId, {}});
}

void ScriptedInput::touchCancel(int fingerId) { push({PointerAction::TouchCancel, {}, 0, fingerId, {}}); }

void ScriptedInput::schedule(double seconds, const PointerEvent& event) {
    // Keep the consumed prefix; insert after every event at the same time.
    auto pos = std::upper_bound(_scheduled.begin() + static_cast<std::ptrdiff_t>(_next), _scheduled.end(),
                                seconds, [](double t, const Timed& e) { return t < e.time; });
    // With 1.0 and 2.0 waiting, another 1.0 lands between them. A time already past goes in at
    // _next or later, never among the consumed events, so it is still handed out on the next
    // frame.
    _scheduled.insert(pos, Timed{seconds, event});
}

void ScriptedInput::clearScheduled() {
    // Both must be reset together: a leftover _next would skip new events and make
    // scheduledCount() wrap below zero.
    _scheduled.clear();
    _next = 0;
}

}  // namespace platform
