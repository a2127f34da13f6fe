#pragma once
// The skydiver of every level, made of simple shapes: the character with its
// outfit pieces, the parachute bag, the canopy and its lines, the wind and the
// celebration effects, the animation states, a trigger box and the
// PlayerController. The caller links the scenery props and landing markers.

#include <glm/vec3.hpp>

namespace platform {
class SceneObject;
}

namespace skydive {

class Palette;
class PlayerController;

// Colours of the three pieces of each kind, shared by the worn pieces and the pickups.
glm::vec3 pieceColor(int kind, int piece);  // kind: 0 shoes, 1 shorts, 2 blouse, 3 underwear

struct Skydiver {
    platform::SceneObject* root = nullptr;
    PlayerController* controller = nullptr;
};

inline constexpr int kBackpackChild = 1;  // the root's child shown at a "Bag" contact (paracIndex)
inline constexpr int kPiecesPerKind = 3;

// At `position`, with the scene fields of the level: fall and drift speeds
// (units per second) and the steering gain.
Skydiver buildSkydiver(glm::vec3 position, float fallSpeed, float driftSpeed, float steeringGain,
                       Palette& palette);

}  // namespace skydive
