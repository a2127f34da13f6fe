#pragma once
// Moves a scene object's world position to a target over a duration along a curve, on game
// time, then calls back and removes itself. Each static move adds a new mover; movers already
// on the object keep running, and all of them write the position each frame.

#include <cstdint>

#include <glm/vec3.hpp>

#include "toolkit/callbacks.hpp"
#include "toolkit/interpolation/interpolation.hpp"
#include "toolkit/tween/tween_step.hpp"

namespace platform {
class SceneObject;
}

namespace toolkit {

class Mover : public TweenStep<Mover> {
public:
    // A target coordinate equal to this keeps the axis at its start coordinate.
    static constexpr float OWN_POINT = 2123456768.0f;

    float xDiff = 0.0f, yDiff = 0.0f, zDiff = 0.0f;     // target minus start
    float moveTime = 0.0f;                              // seconds; 0 or less: idle, the mover removes itself
    float currentTime = 0.0f;                           // seconds elapsed, clamped to moveTime
    float startX = 0.0f, startY = 0.0f, startZ = 0.0f;  // world position at the start
    Callback onFinish;
    ParameterCallback onFinishParameter;
    std::int32_t parameter = 0;  // handed to onFinishParameter
    const InterpolationMain* interpolation = &Interpolation::linear;

    // Start or restart this mover from the current world position. The callback given
    // replaces the earlier one of its form; one of the other form stays and runs as well.
    void move(float toX, float toY, float toZ, float duration, Callback onFinish,
              const InterpolationMain& interpolation);
    void move(float toX, float toY, float toZ, float duration, ParameterCallback onFinish,
              std::int32_t parameter, const InterpolationMain& interpolation);
    // Without a curve: a linear move, the toolkit's default.
    void move(float toX, float toY, float toZ, float duration, ParameterCallback action,
              std::int32_t parameter);

    // Each adds a new mover to `object`, starts it and returns it; durations in seconds.
    static Mover& move(platform::SceneObject& object, float toX, float toY, float toZ, float duration,
                       Callback onFinish = {});
    static Mover& move(platform::SceneObject& object, glm::vec3 targetPosition, float duration,
                       Callback onFinish = {});
    static Mover& move(platform::SceneObject& object, float toX, float toY, float toZ, float duration,
                       Callback onFinish, const InterpolationMain& interpolation);
    static Mover& move(platform::SceneObject& object, float toX, float toY, float toZ, float duration,
                       ParameterCallback onFinish, std::int32_t parameter,
                       const InterpolationMain& interpolation);

    // The mover removes itself at its next frame step; the object stays where it is and no
    // callback runs.
    void stopMove();

private:
    friend class TweenStep<Mover>;
    static constexpr TweenRemoval kRemoval = TweenRemoval::OnArrival;
    float& tweenDuration() { return moveTime; }
    void show(float eased);
    void showTarget();
    void callBack();

    void begin(float toX, float toY, float toZ, float duration, const InterpolationMain& interpolation);

    glm::vec3 _target{0.0f};
};

extern template class TweenStep<Mover>;

}  // namespace toolkit
