#pragma once
// Places the scene's main camera so that it looks at a point, at once or as a move and a turn
// of one duration (MoveRotate). Positions are world positions; angles are world Euler angles
// in degrees (Z, then X, then Y), each in [0, 360) as the engine reports them. Without a main
// camera the placing operations do nothing and return false.

#include <glm/vec3.hpp>

#include "toolkit/callbacks.hpp"
#include "toolkit/interpolation/interpolation_main.hpp"

namespace platform {
class SceneObject;
}

namespace toolkit {

class CameraLooker {
public:
    CameraLooker() = delete;

    // The point `distance` world units back from the destination, against the looking
    // direction (of any non-zero length). A zero direction has no "back": the destination.
    static glm::vec3 getLookingToPosition(float destinationX, float destinationY, float destinationZ,
                                          float lookingX, float lookingY, float lookingZ, float distance);
    static glm::vec3 getLookingToPosition(glm::vec3 destination, glm::vec3 looking, float distance);
    // Euler angles of the rotation whose forward points along `direction`, world up as up.
    static glm::vec3 getLookingAngle(glm::vec3 direction);

    // At once: the camera `distance` back from the destination, looking at it.
    static bool lookAt(glm::vec3 destination, glm::vec3 looking, float distance);
    // At once: turns the camera toward the object; the camera does not move.
    static bool lookAt(const platform::SceneObject& object);

    // Tweens: every position is read now; `duration` in seconds of game time; `onFinish`
    // runs once, when the move arrives (the turn ends in the same frame).
    static bool moveCameraToLooking(glm::vec3 destination, glm::vec3 looking, float distance, float duration,
                                    Callback onFinish, const InterpolationMain& interpolation);
    // To `from`, looking at the object.
    static bool moveCameraToLooking(const platform::SceneObject& object, glm::vec3 from, float duration,
                                    Callback onFinish, const InterpolationMain& interpolation);
    // To `from`, looking at the destination, each angle raised by its offset (degrees).
    static bool moveCameraToLookingFrom(glm::vec3 destination, glm::vec3 from, float duration,
                                        Callback onFinish, const InterpolationMain& interpolation,
                                        float angleXOffset = 0.0f, float angleYOffset = 0.0f,
                                        float angleZOffset = 0.0f);
};

}  // namespace toolkit
