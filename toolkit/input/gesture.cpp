/*
 * Polls the pointer and touches on each update and turns them into slide and zoom callbacks. A
 * primary press stores its starting point, later updates report offsets from it, and the release
 * ends the slide. A zoom measures the distance between two touches and replaces a slide in
 * progress. The on/off flag is shared through the engine, while the rest of the state belongs to
 * one component.
 */
#include "toolkit/input/gesture.hpp"

#include <cmath>

#include <glm/glm.hpp>

#include "platform/app/screen.hpp"
#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/scene/scene_object.hpp"
#include "toolkit/input/clicker.hpp"

namespace toolkit {

namespace {

// Held as an engine service, so one flag serves the whole engine rather than one component.
struct GestureShared {
    bool gestureEnabled = true;
};

// Flips y, since pixels count from the bottom. On an 800 x 600 screen, pixel (400, 150) becomes
// (500, 750).
glm::vec2 pointerInScreenUnits() {
    const glm::vec2 pixel = platform::Input::mousePosition();
    const float width = static_cast<float>(platform::Screen::width());
    const float height = static_cast<float>(platform::Screen::height());
    return {pixel.x * 1000.0f / width, (height - pixel.y) * 1000.0f / height};
}

}  // namespace

bool& Gesture::gestureEnabled() {
    return platform::Engine::current().service<GestureShared>().gestureEnabled;
}

void Gesture::setEnabled(bool enabled) { gestureEnabled() = enabled; }

Gesture& Gesture::addGesture(platform::SceneObject& object) { return object.addComponent<Gesture>(); }

float Gesture::calculateZoomDiff() const {
    return std::hypot(secondTouchX - firstTouchX, secondTouchY - firstTouchY);
}

// Both axes are divided by the width, so a distance measures the same in any direction. With fewer
// than two touches the fields keep their old values.
bool Gesture::readTouches() {
    if (platform::Input::touchCount() < 2) {
        return false;
    }
    const float width = static_cast<float>(platform::Screen::width());
    const glm::vec2 first = platform::Input::getTouch(0).position * 1000.0f / width;
    const glm::vec2 second = platform::Input::getTouch(1).position * 1000.0f / width;
    firstTouchX = first.x;
    firstTouchY = first.y;
    secondTouchX = second.x;
    secondTouchY = second.y;
    return true;
}

void Gesture::update() {
    const int touches = platform::Input::touchCount();
    const bool secondFingerLanded = touches >= 2 && _previousTouchCount < 2;
    // Stored before the enabled check, so fingers that land while gestures are off do not count as
    // new once they are on again.
    _previousTouchCount = touches;

    if (!gestureEnabled()) {
        // Both gestures are dropped silently: onSlideFinish does not run.
        sliding = false;
        zooming = false;
        return;
    }

    const bool clickerHolds = Clicker::anyItemSelected();
    if (platform::Input::getMouseButtonDown(0)) {
        const glm::vec2 pointer = pointerInScreenUnits();
        startX = pointer.x;
        startY = pointer.y;
        sliding = true;
    }
    if (platform::Input::getMouseButton(0) && onSliding && !clickerHolds && sliding) {
        const glm::vec2 pointer = pointerInScreenUnits();
        onSliding(pointer.x - startX, pointer.y - startY);
    }
    if (platform::Input::getMouseButtonUp(0)) {
        if (onSlideFinish && !clickerHolds && sliding) {
            const glm::vec2 pointer = pointerInScreenUnits();
            onSlideFinish(pointer.x - startX, pointer.y - startY);
        }
        sliding = false;
    }

    // Without two touch points there is nothing to measure, so no zoom starts.
    if ((platform::Input::getMouseButtonDown(1) || secondFingerLanded) && readTouches()) {
        // Clearing sliding keeps the later primary release from calling onSlideFinish for a press
        // that became a zoom.
        firstDiff = prevDiff = calculateZoomDiff();
        sliding = false;
        zooming = true;
    }
    if (zooming) {
        if (readTouches()) {
            const float d = calculateZoomDiff();
            if (onZooming) {
                // If the zoom began at 200, was last reported at 250 and is now 260, this passes
                // (60, 10). prevDiff moves only when a callback is set.
                onZooming(d - firstDiff, d - prevDiff);
                prevDiff = d;
            }
        } else {
            zooming = false;  // a finger left: the zoom is over
        }
    }
    if (platform::Input::getMouseButtonUp(1)) {
        zooming = false;
    }
}

}  // namespace toolkit
