#pragma once
// What the player has achieved, kept in the preference store next to
// "currentLevel": the number of the level being played (it keeps counting
// past the three level scenes: "Level 4: Meadow" follows "Level 3: City"), and
// the best stars earned on each numbered level. A stored value out of range
// (a damaged store) reads as the default and is never an error.

#include <cstdint>
#include <string>

namespace skydive {

enum class LandingPoint;

// The number of the level being played, from 1; raised by one at each completed level.
inline constexpr const char* kLevelNumberKey = "levelNumber";
// "bestStars<N>": the best stars of level number N, 0 to kMaxStars.
inline constexpr const char* kBestStarsKeyPrefix = "bestStars";
inline constexpr int kMaxStars = 4;

// Stars for the pad reached: brown 1, green 2, blue 3, gold 4; 0 without one.
int starsFor(LandingPoint point);
// "★★☆☆" for 2 stars.
std::string starsText(int stars);

// Until the key is first written (an install from before the count) the
// number is the level scene's build index, `scene`: the same as it always was.
int levelNumber(int scene);
void advanceLevelNumber(int scene);

int bestStars(int levelNumber);
// Keeps `stars` for the level when it beats the stored best; returns the best.
int recordStars(int levelNumber, int stars);

// "Level 4: Meadow".
std::string levelTitle(int levelNumber, const std::string& place);

}  // namespace skydive
