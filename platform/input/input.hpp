#pragma once
// Pointer and touch input as game code reads it: what happened this frame.
// Sources queue raw events (ScriptedInput, the back end's event pump); they take effect
// at the start of the next frame, after the previous frame's edges (pressed
// and released this frame, movement, scroll, ended touches) are cleared.
//
// The first finger down also drives the mouse (button 0), as on a phone, so
// code written against the mouse works with touches.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/input/pointer_event.hpp"
#include "platform/input/scripted_input.hpp"

namespace platform {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    glm::vec2 position{0.0f};       // pixels
    glm::vec2 deltaPosition{0.0f};  // pixels moved this frame
    TouchPhase phase = TouchPhase::Began;
};

inline constexpr int kMouseButtonCount = 3;
inline constexpr int kMaxTouches = 10;

class InputState;

class Input {
public:
    // button: 0 primary, 1 secondary, 2 middle.
    static bool getMouseButtonDown(int button);  // pressed this frame
    static bool getMouseButton(int button);      // held
    static bool getMouseButtonUp(int button);    // released this frame
    static glm::vec2 mousePosition();            // pixels, origin bottom-left
    static glm::vec2 mouseScrollDelta();         // wheel steps this frame
    // "Mouse X", "Mouse Y": pointer movement this frame in pixels times the
    // sensitivity; "Mouse ScrollWheel": vertical wheel steps times it. Other
    // names log an error once and read 0.
    static float getAxis(std::string_view name);
    // The back action (the phone's back button, Escape) came this frame.
    static bool backPressed();
    static int touchCount();
    // Touches in the order they began; an index out of range logs an error
    // and gives a default touch.
    static Touch getTouch(int index);

    static float mouseSensitivity();
    static void setMouseSensitivity(float axisUnitsPerPixel);

    // The scripted source of the current engine (tests, the events file).
    static ScriptedInput& scripted();
    static InputState& state();
};

// The machinery behind Input, one per engine: the sources (the window, a script) queue
// raw events here, the frame applies them, and the services that read input step after it.
class InputState {
public:
    InputState();

    void enqueue(const PointerEvent& event);
    // The screen's pixels changed size (a window resize): the pointer, the
    // touches and what is queued are carried into the new units, with no movement.
    void rescalePointers(glm::vec2 factor);
    // Clears last frame's edges and applies everything queued and due.
    void beginFrame(double unscaledTime);

    bool buttonDown(int button) const;
    bool buttonHeld(int button) const;
    bool buttonUp(int button) const;
    glm::vec2 mousePosition() const { return _mouse; }
    glm::vec2 mouseDelta() const { return _mouseDelta; }
    glm::vec2 scrollDelta() const { return _scroll; }
    int touchCount() const { return _touchCount; }
    bool backPressed() const { return _back; }
    const Touch* touch(int index) const;

    float sensitivity = 0.1f;  // axis units per pixel of movement
    ScriptedInput& scripted() { return _scripted; }

    // Services stepped every frame right after input is read: first audio
    // (so a sound started later in the frame counts from then), then the rest
    // (UI events) in the order added. They hang off input's one frame poller,
    // so adding one from inside a running step (a click handler that plays the
    // engine's first sound) is safe; it runs from the next frame on.
    void setAudioStep(std::function<void()> step) { _audioStep = std::move(step); }
    void addAfterInput(std::function<void()> step) { _afterInput.push_back(std::move(step)); }
    void runFrame(double unscaledTime);

    // Maps an outside finger id (a back end's 64-bit ids) to a small id, lowest free
    // first, as phones number their pointers. -1 when every slot is taken.
    int fingerSlot(std::int64_t externalId, bool allocate);
    void releaseFingerSlot(std::int64_t externalId);

private:
    friend class Input;
    struct Button {
        bool held = false;
        bool down = false;
        bool up = false;
    };

    void apply(const PointerEvent& event);
    void press(int button, glm::vec2 position);
    void release(int button);
    void moveMouse(glm::vec2 position);
    Touch* findTouch(int fingerId);

    std::array<Button, kMouseButtonCount> _buttons{};
    glm::vec2 _mouse{0.0f};
    glm::vec2 _mouseDelta{0.0f};
    glm::vec2 _scroll{0.0f};
    std::array<Touch, kMaxTouches> _touches{};
    int _touchCount = 0;
    bool _back = false;
    int _primaryFinger = -1;  // the finger that drives the mouse
    std::array<std::int64_t, kMaxTouches> _fingerSlots{};
    std::array<bool, kMaxTouches> _fingerSlotUsed{};
    std::vector<PointerEvent> _pending;
    ScriptedInput _scripted;
    std::vector<std::string> _reportedAxes;
    std::function<void()> _audioStep;
    std::deque<std::function<void()>> _afterInput;  // a deque: adding never moves a running step
    bool _attached = false;
};

}  // namespace platform
