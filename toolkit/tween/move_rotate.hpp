#pragma once
// Starts a move and a turn of the same duration together: a new Mover and a new Rotater on
// the object. The callback belongs to the move; the turn ends in the same frame.

#include "toolkit/callbacks.hpp"
#include "toolkit/interpolation/interpolation_main.hpp"

namespace platform {
class SceneObject;
}

namespace toolkit {

class MoveRotate {
public:
    MoveRotate() = delete;

    // Target world position, target world Euler angles in degrees, duration in seconds.
    static void moveRotate(platform::SceneObject& object, float toX, float toY, float toZ, float angleX,
                           float angleY, float angleZ, float duration, Callback onFinish,
                           const InterpolationMain& moveInterpolation,
                           const InterpolationMain& rotateInterpolation);
    static void moveRotate(platform::SceneObject& object, float toX, float toY, float toZ, float angleX,
                           float angleY, float angleZ, float duration, Callback onFinish,
                           const InterpolationMain& interpolation);
};

}  // namespace toolkit
