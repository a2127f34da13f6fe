/*
 * Turns a landing point into stars and keeps two kinds of number in the preference store: the
 * running level number and the best stars for each level number. The readers repair what they
 * find, and both writers start from a reader's result, so an out-of-range stored value is never
 * built upon.
 */
#include "game/progress/level_progress.hpp"

#include <algorithm>
#include <limits>

#include "game/player_controller.hpp"
#include "platform/prefs/prefs.hpp"

namespace skydive {
namespace {

std::string starsKey(int number) { return kBestStarsKeyPrefix + std::to_string(number); }

}  // namespace

int starsFor(LandingPoint point) {
    switch (point) {
    case LandingPoint::A:
        return 1;
    case LandingPoint::B:
        return 2;
    case LandingPoint::C:
        return 3;
    case LandingPoint::D:
        return 4;
    case LandingPoint::None:
        break;
    }
    return 0;
}

std::string starsText(int stars) {
    std::string text;
    for (int i = 0; i < kMaxStars; ++i) text += i < stars ? "\u2605" : "\u2606";
    return text;
}

int levelNumber(int scene) {
    const int stored = platform::Prefs::getInt(kLevelNumberKey, scene);
    return stored >= 1 ? stored : std::max(scene, 1);
}

void advanceLevelNumber(int scene) {
    const int number = levelNumber(scene);
    // At the largest int nothing is written, because adding 1 would overflow.
    if (number < std::numeric_limits<int>::max()) platform::Prefs::setInt(kLevelNumberKey, number + 1);
}

int bestStars(int number) {
    const int stored = platform::Prefs::getInt(starsKey(number), 0);
    return std::clamp(stored, 0, kMaxStars);
}

int recordStars(int number, int stars) {
    const int best = bestStars(number);
    const int earned = std::clamp(stars, 0, kMaxStars);
    // An equal result writes nothing. A stored 9 already reads as 4, so no result can beat it.
    if (earned <= best) return best;
    platform::Prefs::setInt(starsKey(number), earned);
    return earned;
}

std::string levelTitle(int number, const std::string& place) {
    return "Level " + std::to_string(number) + ": " + place;
}

}  // namespace skydive
