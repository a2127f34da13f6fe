#pragma once
// A screen-overlay canvas: its pixels are the screen's (reference size =
// screen size, scale 1), so children's world positions are screen pixels with
// the origin at the bottom-left. The canvas keeps its own rectangle centred
// on the screen and sized to it. Root canvases draw in increasing sortingOrder
// (then in the order they woke); inside one, children draw after parents and
// later siblings after earlier ones, so the last drawn is on top.

#include <vector>

#include "platform/scene/component.hpp"

namespace platform {

class Canvas : public Component {
public:
    int sortingOrder = 0;

    // Root canvases (no canvas above them), in draw order. Reuses one buffer.
    static const std::vector<Canvas*>& rootCanvases();
    bool isRootCanvas() const;

protected:
    void awake() override;
    void update() override;
    void onDestroy() override;

private:
    void fitScreen();
};

}  // namespace platform
