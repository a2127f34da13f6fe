#pragma once
// What makes one level: its look, the skydiver's speeds and gains, and the
// pickups along the fall. Positions of pickups are given on the fall's
// timeline: at `seconds` into the fall the skydiver's path is at height
// startHeight - fallSpeed * seconds and forward drift driftSpeed * seconds;
// the pickup sits `side` units to the right and `ahead` units forward of it.

#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace skydive {

enum class Theme { Meadow, Seaside, City };

enum class PickupKind { Shoes, Shorts, Blouse, Underwear, Bag, Enemy };

struct Pickup {
    PickupKind kind = PickupKind::Bag;
    int piece = 0;         // index into the kind's outfit array (items only)
    float seconds = 0.0f;  // into the fall
    float side = 0.0f;     // units along +X from the path
    float ahead = 0.0f;    // units along +Z from the path
};

struct LevelDesign {
    int buildIndex = 1;
    std::string name;   // of the scene in the build
    std::string place;  // the level's title after its number: "Meadow"
    Theme theme = Theme::Meadow;
    glm::vec4 skyColor{0.5f, 0.75f, 0.95f, 1.0f};
    glm::vec4 groundColor{0.3f, 0.6f, 0.25f, 1.0f};
    float startHeight = 330.0f;  // units above the ground
    float fallSpeed = 12.0f;     // units per second, skydiver and camera
    float driftSpeed = 3.0f;     // units per second along +Z, skydiver and camera
    float steeringGain = 16.0f;  // mouseSpeedX and mouseSpeedY
    std::vector<Pickup> pickups;
};

// Height of the top of the "Ground" zone, where the free fall ends.
inline constexpr float kGroundZoneTop = 32.0f;
// Half the height of the skydiver's trigger box.
inline constexpr float kSkydiverHalfHeight = 0.4f;

// Seconds of free fall from the jump to the "Ground" zone.
float fallSeconds(const LevelDesign& level);
// Where the path meets the "Ground" zone when nobody steers.
glm::vec3 fallEnd(const LevelDesign& level);
// World position of a pickup.
glm::vec3 pickupPosition(const LevelDesign& level, const Pickup& pickup);

// The three levels, by build index 1, 2, 3.
const LevelDesign& levelDesign(int buildIndex);
const std::vector<LevelDesign>& levelDesigns();

}  // namespace skydive
