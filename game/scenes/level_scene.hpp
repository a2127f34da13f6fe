#pragma once
// Builds one level scene from its design: sky, ground and scenery with the
// spinning, swinging and turning props, the fall's pickups and enemies, the
// "Ground" zone and the "EndGround" surface, the four landing markers, the
// skydiver, the follow camera and the level's Gamer.

namespace skydive {

struct LevelDesign;

// Scene objects of a built level that tests and tools look up by name.
inline constexpr const char* kSkydiverName = "Skydiver";
inline constexpr const char* kCameraName = "Main Camera";
inline constexpr const char* kLevelName = "Level";

void buildLevelScene(const LevelDesign& level);

}  // namespace skydive
