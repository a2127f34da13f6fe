#pragma once
// Prints where the HUD's panels and the falling skydiver are drawn on the screen, so a
// browser test can check on a real phone layout that no panel covers the skydiver:
//
//   Layout: screen 2532 x 1170; skydiver 1100 300 1430 610; CountPanel 300 1040 2230 1110; ...
//
// Rectangles are left bottom right top in the screen's pixels (origin bottom-left): a panel
// as the canvas draws it (its rectangle through its transform, pulses included), the
// skydiver as the box of its meshes' corners projected by the main camera. One line every
// `kEveryFrames` frames of the fall (--print-layout).

#include "game/player_controller.hpp"
#include "platform/core/object_ref.hpp"

namespace skydive {

class Hud;

class LayoutReport {
public:
    static constexpr int kEveryFrames = 20;

    // Looks at the frame just drawn; prints its line when one is due.
    void afterFrame();

private:
    void rescan();

    platform::ObjectRef<PlayerController> _player;
    platform::ObjectRef<Hud> _hud;
    int _scannedLoads = -1;
    long _frames = 0;
};

}  // namespace skydive
