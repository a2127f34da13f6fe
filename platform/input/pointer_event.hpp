#pragma once
// One raw pointer happening, as a source (the window, a script) reports it;
// the back action travels with them, so it keeps its order among them.
// Positions are screen pixels with the origin at the bottom-left corner.

#include <glm/glm.hpp>

namespace platform {

enum class PointerAction {
    Press,        // a mouse button went down
    Move,         // the mouse moved
    Release,      // a mouse button went up
    Scroll,       // wheel turned by `scroll`
    TouchBegin,   // a finger touched the screen
    TouchMove,    // a finger moved
    TouchEnd,     // a finger left the screen
    TouchCancel,  // the system took a finger away
    Back,         // the phone's back button, or Escape on a keyboard
};

struct PointerEvent {
    PointerAction action = PointerAction::Move;
    glm::vec2 position{0.0f};  // pixels
    int button = 0;            // 0 primary, 1 secondary, 2 middle (mouse actions)
    int fingerId = 0;          // touch actions
    glm::vec2 scroll{0.0f};    // wheel steps (Scroll)
};

}  // namespace platform
