#pragma once
// Sits on the follow camera and widens its vertical field of view, for the
// screen's aspect, until the whole steering window around the skydiver's path
// (with room for the skydiver itself) is on screen: a tall phone or a narrow
// window would otherwise cut the skydiver at the sideways and forward limits.
// The camera's offsets stay as they are; only the field of view changes, and
// only during the fall (the landing view keeps the last one). The bands the
// HUD's panels hold at the top and bottom of the screen count as off screen,
// so the skydiver never passes under a panel.

#include <glm/vec3.hpp>

#include "platform/core/object_ref.hpp"
#include "platform/scene/component.hpp"

namespace skydive {

class PlayerController;

// Shares of the screen's height held at its top and bottom edges.
struct ScreenReserve {
    float top = 0.0f;
    float bottom = 0.0f;
};

class SteeringView : public platform::Component {
public:
    platform::ObjectRef<PlayerController> player;  // scene
    float minimumFieldOfView = 60.0f;              // degrees, vertical
    float maximumFieldOfView = 110.0f;
    float margin = 1.6f;    // units around the window's edge: the skydiver's own reach
    ScreenReserve reserve;  // scene: where the HUD's panels are

    // The vertical field of view (degrees) that shows every point, given in the
    // camera's own space (+Z forward), at this aspect (width / height), in
    // the screen's height less `reserve`.
    static float fieldOfViewShowing(const glm::vec3* points, int count, float aspect, float minimum,
                                    float maximum, ScreenReserve reserve = {});

protected:
    void lateUpdate() override;
};

}  // namespace skydive
