/*
 * Translates one SDL event at a time into an entry in the engine's input queue. Positions pass
 * through one of two helpers that turn SDL's top-left origin into a bottom-left one, and the
 * return value tells the caller whether anything was queued. Nothing is remembered here between
 * calls; the finger slots belong to the input state.
 */
#include "platform/backend/desktop/sdl_input.hpp"

#include <SDL.h>

#include "platform/input/input.hpp"
#include "platform/app/screen.hpp"

namespace platform {
namespace {

// SDL numbers the middle button 2 and the right one 3, so the order differs from the numbers
// returned here. The -1 covers further buttons, such as side buttons, and the caller drops them.
int mapButton(Uint8 sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    default:
        return -1;
    }
}

// Rows count from 0, hence the extra 1: at height 600, SDL's y of 0 becomes 599 and 599 becomes 0.
glm::vec2 windowToScreen(Sint32 x, Sint32 y) {
    return {static_cast<float>(x), static_cast<float>(Screen::height() - 1 - y)};
}

// SDL gives finger positions as fractions of the window, so on an 800 by 600 screen (0.5, 0.25)
// becomes (400, 450).
glm::vec2 fingerToScreen(float x, float y) {
    return {x * static_cast<float>(Screen::width()), (1.0f - y) * static_cast<float>(Screen::height())};
}

}  // namespace

bool handleSdlEvent(const SDL_Event& event) {
    InputState& input = Input::state();
    switch (event.type) {
    case SDL_MOUSEMOTION:
        // Touches arrive as finger events too; the engine makes its own mouse from them.
        if (event.motion.which == SDL_TOUCH_MOUSEID) return false;
        input.enqueue({PointerAction::Move, windowToScreen(event.motion.x, event.motion.y), 0, 0, {}});
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (event.button.which == SDL_TOUCH_MOUSEID) return false;
        const int button = mapButton(event.button.button);
        if (button < 0) return false;
        const PointerAction action =
            event.type == SDL_MOUSEBUTTONDOWN ? PointerAction::Press : PointerAction::Release;
        input.enqueue({action, windowToScreen(event.button.x, event.button.y), button, 0, {}});
        return true;
    }
    case SDL_MOUSEWHEEL: {
        if (event.wheel.which == SDL_TOUCH_MOUSEID) return false;
        // A flipped wheel reports its steps with the opposite sign, so 2 becomes -2 here.
        const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        const glm::vec2 steps{static_cast<float>(event.wheel.x) * flip,
                              static_cast<float>(event.wheel.y) * flip};
        input.enqueue({PointerAction::Scroll, {}, 0, 0, steps});
        return true;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        const bool down = event.type == SDL_FINGERDOWN;
        const int slot = input.fingerSlot(event.tfinger.fingerId, down);
        if (slot < 0) return false;
        const PointerAction action = down                             ? PointerAction::TouchBegin
                                     : event.type == SDL_FINGERMOTION ? PointerAction::TouchMove
                                                                      : PointerAction::TouchEnd;
        input.enqueue({action, fingerToScreen(event.tfinger.x, event.tfinger.y), 0, slot, {}});
        // The slot is given back only after the TouchEnd entry carrying its number has been
        // queued.
        if (event.type == SDL_FINGERUP) input.releaseFingerSlot(event.tfinger.fingerId);
        return true;
    }
    case SDL_KEYDOWN:
        // Escape is the desktop's back button; Android's arrives as AC_BACK.
        if (event.key.repeat != 0) return false;
        if (event.key.keysym.sym != SDLK_ESCAPE && event.key.keysym.sym != SDLK_AC_BACK) return false;
        input.enqueue({PointerAction::Back, {}, 0, 0, {}});
        return true;
    default:
        return false;
    }
}

}  // namespace platform
