#pragma once
// Turns a UI element about the screen's Z axis on game time: either wobbles it from 0 to
// -angle, +angle, ... `times` swings up to +angle and back to 0, or makes one turn by an angle
// from where it stands. Removes itself at the end; an element without a UI rectangle is left
// alone (the rotater removes itself).

#include <cstdint>

#include "platform/core/object_ref.hpp"
#include "platform/scene/component.hpp"
#include "platform/ui/rect_transform.hpp"
#include "toolkit/timer/accumulated_seconds.hpp"

namespace platform {
class SceneObject;
}

namespace toolkit {

class UIRotater : public platform::Component {
public:
    std::int32_t times = 0;     // swings up to +angle left
    float duration = 0.0f;      // seconds to turn by `angle`; a swing between extremes is twice it
    float angle = 0.0f;         // degrees
    float direction = 1.0f;     // +1 or -1
    float currentAngle = 0.0f;  // degrees, world Z
    float targetAngle = 0.0f;   // degrees, world Z, the single turn's end
    platform::ObjectRef<platform::RectTransform> rect;
    bool once = false;  // a single turn instead of wobbling

    // Wobble mode, from an angle of 0 (the element's Z rotation is replaced).
    void rotate(std::int32_t times, float angle, float duration);
    // Single-turn mode: by `angle` degrees from the element's current world Z angle.
    void rotate(float angle, float duration);

    // Each adds a new rotater, starts it in the matching mode and returns it.
    static UIRotater& rotate(platform::SceneObject& object, std::int32_t times, float angle, float duration);
    static UIRotater& rotate(platform::SceneObject& object, float angle, float duration);

protected:
    void update() override;

private:
    void setAngle(float degrees);
    void end(float degrees);

    AccumulatedSeconds _angle;  // currentAngle summed in double, so a turn ends on time
};

}  // namespace toolkit
