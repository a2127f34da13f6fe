/*
 * Turns queued pointer events into per-frame input state and answers the static Input queries from
 * it. The first use of Input::state() on an engine hangs one poller on it; each frame that poller
 * clears the last frame's edges, applies the scripted events that have come due, then the queued
 * ones, and runs the audio and after-input steps. Mouse and touch events share one apply(), which
 * mirrors the primary finger into button 0. An event queued in mid-frame stays invisible to
 * queries until the next beginFrame().
 */
#include "platform/input/input.hpp"

#include <algorithm>

#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"

namespace platform {

InputState::InputState() : _scripted(*this) {
    _pending.reserve(256);
    _reportedAxes.reserve(4);
}

void InputState::enqueue(const PointerEvent& event) { _pending.push_back(event); }

// Only the edges are reset here; held, the mouse position and the primary finger carry over, so a
// button stays held across frames until a release arrives.
void InputState::beginFrame(double unscaledTime) {
    for (Button& b : _buttons) b.down = b.up = false;
    _mouseDelta = {0.0f, 0.0f};
    _scroll = {0.0f, 0.0f};
    _back = false;
    // Ended touches were reported for one frame; the rest start the frame still.
    int kept = 0;
    // Compacts in place: kept never passes i, so the survivors stay in the order they began. With
    // Ended, Moved and Began in slots 0 to 2, the last two move to slots 0 and 1 as Stationary and
    // the count becomes 2.
    for (int i = 0; i < _touchCount; ++i) {
        Touch t = _touches[i];
        if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) continue;
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {0.0f, 0.0f};
        _touches[kept++] = t;
    }
    _touchCount = kept;

    // Scheduled events go before queued ones, so when both touch the same button or finger in one
    // frame, the queued event has the last word.
    _scripted.takeDue(unscaledTime, [this](const PointerEvent& e) { apply(e); });
    for (const PointerEvent& e : _pending) apply(e);
    _pending.clear();
}

void InputState::runFrame(double unscaledTime) {
    beginFrame(unscaledTime);
    if (_audioStep) _audioStep();
    // The count is fixed before the loop, which is what puts off a step added by a running one
    // until the next frame. Indexes are used because push_back on a deque invalidates iterators,
    // though not references to its elements.
    const std::size_t count = _afterInput.size();
    for (std::size_t i = 0; i < count; ++i) _afterInput[i]();
}

// Finished touches are skipped, so a finger that lifts and lands again within one frame gets a
// second entry beside its Ended one.
Touch* InputState::findTouch(int fingerId) {
    for (int i = 0; i < _touchCount; ++i) {
        if (_touches[i].fingerId == fingerId && _touches[i].phase != TouchPhase::Ended &&
            _touches[i].phase != TouchPhase::Canceled) {
            return &_touches[i];
        }
    }
    return nullptr;
}

// Queued positions must scale with the pointer, or the next move would show a false jump. With
// factor 2, a mouse at x 100 and a queued move to 110 become 200 and 220: a delta of 20 new
// pixels.
void InputState::rescalePointers(glm::vec2 factor) {
    _mouse *= factor;
    for (Touch& t : _touches) t.position *= factor;
    for (PointerEvent& e : _pending) e.position *= factor;
}

void InputState::press(int button, glm::vec2 position) {
    if (button < 0 || button >= kMouseButtonCount) return;
    // A press puts the pointer where it happened: a finger appears, it does not travel.
    _mouse = position;
    Button& b = _buttons[button];
    // A repeated press of a held button gives no second down edge. A press and release within one
    // frame leave down and up both set and held false, so a quick click is still seen.
    if (!b.held) {
        b.held = true;
        b.down = true;
    }
}

void InputState::release(int button) {
    if (button < 0 || button >= kMouseButtonCount) return;
    Button& b = _buttons[button];
    if (b.held) {
        b.held = false;
        b.up = true;
    }
}

// Movement adds up over the frame's events: x going from 10 to 14 and then to 11 leaves a delta of
// 1.
void InputState::moveMouse(glm::vec2 position) {
    _mouseDelta += position - _mouse;
    _mouse = position;
}

void InputState::apply(const PointerEvent& e) {
    switch (e.action) {
    case PointerAction::Press:
        press(e.button, e.position);
        break;
    case PointerAction::Move:
        moveMouse(e.position);
        break;
    case PointerAction::Release:
        moveMouse(e.position);
        release(e.button);
        break;
    case PointerAction::Scroll:
        _scroll += e.scroll;
        break;
    case PointerAction::Back:
        _back = true;
        break;
    case PointerAction::TouchBegin: {
        if (findTouch(e.fingerId)) {  // a repeated begin is a move
            apply({PointerAction::TouchMove, e.position, 0, e.fingerId, {}});
            break;
        }
        // A touch that finds the array full is dropped whole: its later moves and end find no
        // entry and do nothing. Touches that ended this frame still take up room until the next
        // beginFrame().
        if (_touchCount >= kMaxTouches) break;
        _touches[_touchCount++] = Touch{e.fingerId, e.position, {0.0f, 0.0f}, TouchPhase::Began};
        // When the primary finger lifts, fingers already down do not take over the mouse; the next
        // finger to begin does.
        if (_primaryFinger < 0) {
            _primaryFinger = e.fingerId;
            press(0, e.position);
        }
        break;
    }
    case PointerAction::TouchMove:
    case PointerAction::TouchEnd: {
        Touch* t = findTouch(e.fingerId);
        if (!t) break;
        t->deltaPosition += e.position - t->position;
        t->position = e.position;
        // A finger that began this frame stays Began even if it also moved, so its start is not
        // lost. An end overrides that: a tap that fits in one frame shows only as Ended.
        if (e.action == PointerAction::TouchEnd) {
            t->phase = TouchPhase::Ended;
        } else if (t->phase != TouchPhase::Began) {
            t->phase = TouchPhase::Moved;
        }
        if (e.fingerId == _primaryFinger) {
            moveMouse(e.position);
            if (e.action == PointerAction::TouchEnd) {
                release(0);
                _primaryFinger = -1;
            }
        }
        break;
    }
    case PointerAction::TouchCancel: {
        Touch* t = findTouch(e.fingerId);
        if (!t) break;
        t->phase = TouchPhase::Canceled;
        // The button is released where the mouse already was. ScriptedInput::touchCancel() sends a
        // zero position, and following it would throw the pointer into the corner.
        if (e.fingerId == _primaryFinger) {
            release(0);
            _primaryFinger = -1;
        }
        break;
    }
    }
}

bool InputState::buttonDown(int button) const {
    return button >= 0 && button < kMouseButtonCount && _buttons[button].down;
}

bool InputState::buttonHeld(int button) const {
    return button >= 0 && button < kMouseButtonCount && _buttons[button].held;
}

bool InputState::buttonUp(int button) const {
    return button >= 0 && button < kMouseButtonCount && _buttons[button].up;
}

// The pointer refers to a slot that the next beginFrame() may reuse for another touch;
// Input::getTouch() hands out a copy instead.
const Touch* InputState::touch(int index) const {
    if (index < 0 || index >= _touchCount) return nullptr;
    return &_touches[index];
}

// Looks for an existing mapping before taking a free slot, so one id never holds two. If ids 900
// and 901 hold slots 0 and 1 and 900 is released, a new id 950 gets slot 0.
int InputState::fingerSlot(std::int64_t externalId, bool allocate) {
    for (int i = 0; i < kMaxTouches; ++i) {
        if (_fingerSlotUsed[i] && _fingerSlots[i] == externalId) return i;
    }
    if (!allocate) return -1;
    for (int i = 0; i < kMaxTouches; ++i) {
        if (!_fingerSlotUsed[i]) {
            _fingerSlotUsed[i] = true;
            _fingerSlots[i] = externalId;
            return i;
        }
    }
    return -1;
}

void InputState::releaseFingerSlot(std::int64_t externalId) {
    for (int i = 0; i < kMaxTouches; ++i) {
        if (_fingerSlotUsed[i] && _fingerSlots[i] == externalId) _fingerSlotUsed[i] = false;
    }
}

InputState& Input::state() {
    Engine& engine = Engine::current();
    InputState& s = engine.service<InputState>();
    // The flag keeps it to one poller per engine; a second would run the frame twice and wipe the
    // edges the first had just set. Capturing s by reference works because each service sits in
    // its own heap box, which stays put when the engine's service list grows.
    if (!s._attached) {
        s._attached = true;
        engine.addFramePoller([&s, &engine] { s.runFrame(engine.time().unscaledTime); });
    }
    return s;
}

namespace {
bool checkButton(int button) {
    // Callers test this first, so a bad button number logs on each call and never reaches state().
    if (button >= 0 && button < kMouseButtonCount) return true;
    Console::error("Input: no mouse button " + std::to_string(button) + " (0, 1 and 2 exist)");
    return false;
}
}  // namespace

bool Input::getMouseButtonDown(int button) { return checkButton(button) && state().buttonDown(button); }
bool Input::getMouseButton(int button) { return checkButton(button) && state().buttonHeld(button); }
bool Input::getMouseButtonUp(int button) { return checkButton(button) && state().buttonUp(button); }
glm::vec2 Input::mousePosition() { return state().mousePosition(); }
glm::vec2 Input::mouseScrollDelta() { return state().scrollDelta(); }
bool Input::backPressed() { return state().backPressed(); }

float Input::getAxis(std::string_view name) {
    InputState& s = state();
    if (name == "Mouse X") return s.mouseDelta().x * s.sensitivity;
    if (name == "Mouse Y") return s.mouseDelta().y * s.sensitivity;
    if (name == "Mouse ScrollWheel") return s.scrollDelta().y * s.sensitivity;
    // Reported names are kept in the engine's InputState, so a fresh engine logs them again.
    if (std::find(s._reportedAxes.begin(), s._reportedAxes.end(), name) == s._reportedAxes.end()) {
        s._reportedAxes.emplace_back(name);
        Console::error("Input: axis \"" + std::string(name) + "\" is not set up");
    }
    return 0.0f;
}

int Input::touchCount() { return state().touchCount(); }

Touch Input::getTouch(int index) {
    const Touch* t = state().touch(index);
    if (!t) {
        Console::error("Input: no touch at index " + std::to_string(index));
        return {};
    }
    return *t;
}

float Input::mouseSensitivity() { return state().sensitivity; }
void Input::setMouseSensitivity(float axisUnitsPerPixel) { state().sensitivity = axisUnitsPerPixel; }
ScriptedInput& Input::scripted() { return state().scripted(); }

}  // namespace platform
