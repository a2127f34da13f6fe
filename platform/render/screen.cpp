/*
 * Reads and changes the screen size held in the current engine's ScreenState, which is looked up
 * anew on each call.
 */
#include "platform/render/screen.hpp"

#include <string>

#include "platform/core/console.hpp"
#include "platform/engine/engine.hpp"

namespace platform {
namespace {
ScreenState& state() { return Engine::current().service<ScreenState>(); }
}  // namespace

int Screen::width() { return state().width; }

int Screen::height() { return state().height; }

float Screen::aspect() {
    const ScreenState& s = state();
    // The casts keep the fraction: 1080 x 1920 gives 0.5625. setSize() refuses heights below 1,
    // which would upset this division.
    return static_cast<float>(s.width) / static_cast<float>(s.height);
}

void Screen::setSize(int width, int height) {
    if (width < 1 || height < 1) {
        Console::error("Screen: refusing size " + std::to_string(width) + "x" + std::to_string(height));
        return;
    }
    state().width = width;
    state().height = height;
}

}  // namespace platform
