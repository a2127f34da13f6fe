#pragma once
// The level flow's shared ground: the stored level, the level load that never
// strands the player, and a record of how levels ended (the simulator stops on it).

#include <cstdint>

namespace skydive {

// Build index of the level scene to load; written as 1 on the first launch.
inline constexpr const char* kCurrentLevelKey = "currentLevel";
// The build holds the boot scene at 0 and the level scenes at 1 to kLevelCount.
inline constexpr int kBootSceneIndex = 0;
inline constexpr int kFirstLevel = 1;
inline constexpr int kLevelCount = 3;

// Loads the level scene `buildIndex`. An index the build has no scene for (a
// damaged store, or a level count raised past the last scene) would leave the
// game stuck for good, on this launch and every later one: it is reported,
// "currentLevel" is set back to the first level and that level is loaded.
void loadLevel(int buildIndex);

// How the levels of this run ended, in the order they ended.
struct LevelRecord {
    std::int32_t completed = 0;  // won (the next level follows)
    std::int32_t replayed = 0;   // lost (the same level again)
};

// The current engine's record.
LevelRecord& levelRecord();

}  // namespace skydive
