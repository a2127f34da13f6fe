/*
 * Animates position and rotation in parallel by starting two separate tweens that share a duration
 * but no state. The single-curve overload forwards to the other with its curve used twice.
 */
#include "toolkit/tween/move_rotate.hpp"

#include <utility>

#include "toolkit/tween/mover.hpp"
#include "toolkit/tween/rotater.hpp"

namespace toolkit {

void MoveRotate::moveRotate(platform::SceneObject& object, float toX, float toY, float toZ, float angleX,
                            float angleY, float angleZ, float duration, Callback onFinish,
                            const InterpolationMain& moveInterpolation,
                            const InterpolationMain& rotateInterpolation) {
    Mover::move(object, toX, toY, toZ, duration, std::move(onFinish), moveInterpolation);
    // The turn gets an empty callback because onFinish was moved into the Mover above; handing it
    // to both would run it twice.
    Rotater::rotate(object, angleX, angleY, angleZ, duration, {}, rotateInterpolation);
}

void MoveRotate::moveRotate(platform::SceneObject& object, float toX, float toY, float toZ, float angleX,
                            float angleY, float angleZ, float duration, Callback onFinish,
                            const InterpolationMain& interpolation) {
    moveRotate(object, toX, toY, toZ, angleX, angleY, angleZ, duration, std::move(onFinish), interpolation,
               interpolation);
}

}  // namespace toolkit
