#pragma once
// One-finger slides and two-point zooms. Slides report the pointer's offset from where the
// primary press began in screen units (x from the left edge, y from the top edge, 1000 each
// way; positive dy is downward); they pause while a Clicker holds a press. Zooms report how
// far apart two touch points moved in width units (pointer pixels x 1000 / screen width).
//
// A zoom starts on a secondary-button press or, on a touch screen, when a second finger lands;
// either way it needs two touch points and ends when the secondary button is released or
// fewer than two touches remain.

#include "platform/scene/component.hpp"
#include "toolkit/callbacks.hpp"

namespace platform {
class SceneObject;
}

namespace toolkit {

using FloatPairCallback = SharedCallback<float, float>;

class Gesture : public platform::Component {
public:
    static bool& gestureEnabled();  // shared by every gesture of the running engine; initially true

    FloatPairCallback onSliding;      // (dx, dy) from the press, screen units
    FloatPairCallback onSlideFinish;  // the same at the release
    FloatPairCallback onZooming;      // (total change, change this frame), width units
    float startX = -1.0f;             // screen units: the pointer at the primary press
    float startY = -1.0f;
    bool sliding = false;
    bool zooming = false;
    float firstDiff = 0.0f;                          // width units: the touch distance when the zoom began
    float prevDiff = 0.0f;                           // width units: the touch distance last reported
    float firstTouchX = 0.0f, firstTouchY = 0.0f;    // width units
    float secondTouchX = 0.0f, secondTouchY = 0.0f;  // width units

    static void setEnabled(bool enabled);
    void setOnSliding(FloatPairCallback action) { onSliding = std::move(action); }
    void setOnSlideFinish(FloatPairCallback action) { onSlideFinish = std::move(action); }
    void setOnZooming(FloatPairCallback action) { onZooming = std::move(action); }

    // Adds a new gesture component to the object.
    static Gesture& addGesture(platform::SceneObject& object);

    // The distance between the first and second touch fields, width units.
    float calculateZoomDiff() const;

protected:
    void update() override;

private:
    // Reads the first two touches into the touch fields; false when fewer than two are down.
    bool readTouches();

    int _previousTouchCount = 0;
};

}  // namespace toolkit
