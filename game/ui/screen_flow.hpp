#pragma once
// Whether the game's screens (the title, the pause screen on return) wait for
// the player. A player at a window waits on them; the headless simulator, the
// autopilot and tests pass through them at once, so a scripted run plays the
// same frames with or without them.

namespace skydive {

struct ScreenFlow {
    bool waitForPlayer = false;
};

// The current engine's setting.
ScreenFlow& screenFlow();

}  // namespace skydive
