#pragma once
// Turns a scene object's world rotation to target Euler angles (degrees; the engine applies
// Z, then X, then Y) over a duration along a curve, on game time, each axis the shorter way
// round; then calls back and removes itself. Each static rotate adds a new rotater.

#include "toolkit/callbacks.hpp"
#include "toolkit/interpolation/interpolation.hpp"
#include "toolkit/tween/tween_step.hpp"

namespace platform {
class SceneObject;
}

namespace toolkit {

class Rotater : public TweenStep<Rotater> {
public:
    float duration = 0.0f;     // seconds; 0 or less: idle, the rotater removes itself
    float currentTime = 0.0f;  // seconds elapsed, clamped to duration
    // Degrees, after the shortest-way adjustment (either end may be raised by 360).
    float targetAngleX = 0.0f, targetAngleY = 0.0f, targetAngleZ = 0.0f;
    float startAngleX = 0.0f, startAngleY = 0.0f, startAngleZ = 0.0f;
    float diffX = 0.0f, diffY = 0.0f, diffZ = 0.0f;  // target minus start
    Callback onFinish;
    const InterpolationMain* interpolation = &Interpolation::linear;

    // Starts this rotater from the current world rotation toward the world Euler angles.
    void rotate(float angleX, float angleY, float angleZ, float duration, Callback onFinish,
                const InterpolationMain& interpolation);

    // Each adds a new rotater to `object`, starts it and returns it.
    static Rotater& rotate(platform::SceneObject& object, float angleX, float angleY, float angleZ,
                           float duration, Callback onFinish = {});
    static Rotater& rotate(platform::SceneObject& object, float angleX, float angleY, float angleZ,
                           float duration, Callback onFinish, const InterpolationMain& interpolation);

private:
    friend class TweenStep<Rotater>;
    static constexpr TweenRemoval kRemoval = TweenRemoval::OnArrival;
    float& tweenDuration() { return duration; }
    void show(float eased);
    void showTarget();
    void callBack() { onFinish(); }
};

extern template class TweenStep<Rotater>;

}  // namespace toolkit
