#pragma once
// Screen units: thousandths of the screen width across (x from the left edge) and of the
// screen height down (y from the top edge), whatever the screen's pixel size.

#include "platform/app/screen.hpp"

namespace toolkit::screen_units {

// Pixels of `units` across the screen.
inline float across(float units) { return static_cast<float>(platform::Screen::width()) * units / 1000.0f; }

// Pixels of `units` down the screen.
inline float down(float units) { return static_cast<float>(platform::Screen::height()) * units / 1000.0f; }

}  // namespace toolkit::screen_units
