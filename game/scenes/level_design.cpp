/*
 * Holds the data of the three levels and turns their timeline into world positions. The table is
 * built once, on first use, and then shared by reference. fallSeconds gives the length of the free
 * fall, fallEnd uses it to find where the path stops, and pickupPosition places a pickup along the
 * same path; all three rest on constant fall and drift speeds.
 */
#include "game/scenes/level_design.hpp"

#include <algorithm>

namespace skydive {
namespace {

using K = PickupKind;

std::vector<LevelDesign> makeDesigns() {
    // levelDesign looks a level up by its place in this vector, so slot 0 must hold build index 1,
    // slot 1 index 2 and slot 2 index 3.
    std::vector<LevelDesign> levels(3);

    LevelDesign& meadow = levels[0];
    meadow.buildIndex = 1;
    meadow.name = "Level 1: Meadow";
    meadow.place = "Meadow";
    meadow.theme = Theme::Meadow;
    meadow.skyColor = {0.52f, 0.76f, 0.96f, 1.0f};
    meadow.groundColor = {0.33f, 0.62f, 0.24f, 1.0f};
    meadow.startHeight = 330.0f;
    meadow.fallSpeed = 12.0f;
    meadow.driftSpeed = 3.0f;
    meadow.steeringGain = 16.0f;
    // Kind, piece, seconds, side, ahead. Seconds must stay below fallSeconds, here 24.8, or the
    // pickup lies below the height where the fall ends.
    meadow.pickups = {
        {K::Bag, 0, 2.0f, 0.0f, 1.0f},        {K::Blouse, 0, 4.0f, -2.5f, 0.0f},
        {K::Enemy, 0, 6.5f, -4.5f, 2.0f},     {K::Shorts, 1, 8.0f, 3.0f, 4.0f},
        {K::Shoes, 2, 10.5f, -3.0f, -2.0f},   {K::Enemy, 0, 12.0f, -1.0f, 5.0f},
        {K::Underwear, 0, 13.5f, 2.0f, 6.0f}, {K::Blouse, 1, 15.5f, -1.5f, -3.0f},
        {K::Shorts, 0, 17.5f, 3.5f, 2.0f},    {K::Enemy, 0, 19.0f, 0.0f, 0.0f},
        {K::Shoes, 1, 20.5f, -3.5f, 7.0f},    {K::Underwear, 2, 22.5f, 1.0f, -1.0f},
    };

    LevelDesign& seaside = levels[1];
    seaside.buildIndex = 2;
    seaside.name = "Level 2: Seaside";
    seaside.place = "Seaside";
    seaside.theme = Theme::Seaside;
    seaside.skyColor = {0.42f, 0.78f, 0.95f, 1.0f};
    seaside.groundColor = {0.93f, 0.84f, 0.6f, 1.0f};
    seaside.startHeight = 420.0f;
    seaside.fallSpeed = 13.0f;
    seaside.driftSpeed = 3.5f;
    seaside.steeringGain = 17.0f;
    seaside.pickups = {
        {K::Bag, 0, 2.0f, 1.0f, 0.0f},     {K::Shoes, 0, 4.0f, 2.5f, 3.0f},
        {K::Enemy, 0, 5.5f, -1.0f, 1.0f},  {K::Underwear, 1, 7.0f, -3.0f, 5.0f},
        {K::Enemy, 0, 8.5f, 2.0f, -1.0f},  {K::Blouse, 2, 10.0f, 3.5f, -2.0f},
        {K::Enemy, 0, 12.0f, 0.0f, 4.0f},  {K::Shorts, 2, 13.5f, -2.0f, 8.0f},
        {K::Enemy, 0, 15.0f, -3.5f, 2.0f}, {K::Shoes, 1, 17.0f, 1.0f, -3.0f},
        {K::Enemy, 0, 19.0f, 3.0f, 1.0f},  {K::Blouse, 0, 20.5f, -4.0f, 3.0f},
        {K::Enemy, 0, 22.5f, -1.0f, 6.0f}, {K::Underwear, 0, 24.0f, 2.5f, 7.0f},
        {K::Enemy, 0, 26.0f, 0.5f, 0.0f},  {K::Shorts, 1, 27.5f, -2.5f, -2.0f},
    };

    LevelDesign& city = levels[2];
    city.buildIndex = 3;
    city.name = "Level 3: City";
    city.place = "City";
    city.theme = Theme::City;
    city.skyColor = {0.72f, 0.6f, 0.86f, 1.0f};
    city.groundColor = {0.42f, 0.43f, 0.46f, 1.0f};
    city.startHeight = 520.0f;
    city.fallSpeed = 14.0f;
    city.driftSpeed = 4.0f;
    city.steeringGain = 18.0f;
    city.pickups = {
        {K::Bag, 0, 2.0f, -1.0f, 2.0f},        {K::Blouse, 2, 4.0f, 3.0f, 1.0f},
        {K::Enemy, 0, 5.5f, 0.5f, 3.0f},       {K::Enemy, 0, 6.5f, -3.0f, -1.0f},
        {K::Shoes, 0, 8.0f, -3.5f, 6.0f},      {K::Enemy, 0, 10.0f, 2.0f, 5.0f},
        {K::Underwear, 2, 11.5f, 3.5f, -2.0f}, {K::Enemy, 0, 13.0f, 0.0f, 0.0f},
        {K::Enemy, 0, 14.0f, -3.5f, 4.0f},     {K::Shorts, 0, 15.5f, -1.5f, 8.0f},
        {K::Enemy, 0, 17.5f, 3.0f, 2.0f},      {K::Blouse, 1, 19.0f, 2.0f, -3.0f},
        {K::Enemy, 0, 21.0f, -2.0f, -2.0f},    {K::Shoes, 2, 22.5f, -4.0f, 3.0f},
        {K::Enemy, 0, 24.5f, 1.0f, 6.0f},      {K::Underwear, 1, 26.0f, 1.5f, 9.0f},
        {K::Enemy, 0, 28.0f, -1.0f, 2.0f},     {K::Enemy, 0, 29.0f, 3.5f, -1.0f},
        {K::Shorts, 2, 31.0f, 0.0f, 4.0f},
    };
    return levels;
}

}  // namespace

float fallSeconds(const LevelDesign& level) {
    // The fall ends when the underside of the skydiver's box meets the zone, so its centre is
    // still at 32.4. Meadow: (330 - 32.4) / 12 = 24.8 seconds. A fallSpeed of 0 would divide by
    // zero.
    return (level.startHeight - (kGroundZoneTop + kSkydiverHalfHeight)) / level.fallSpeed;
}

glm::vec3 fallEnd(const LevelDesign& level) {
    // For Meadow this is (0, 32.4, 74.4), the last from 3 * 24.8.
    return {0.0f, kGroundZoneTop + kSkydiverHalfHeight, level.driftSpeed * fallSeconds(level)};
}

glm::vec3 pickupPosition(const LevelDesign& level, const Pickup& pickup) {
    // Meadow's first enemy, at 6.5 seconds, side -4.5 and ahead 2, gets (-4.5, 330 - 78, 19.5 + 2)
    // = (-4.5, 252, 21.5).
    return {pickup.side, level.startHeight - level.fallSpeed * pickup.seconds,
            level.driftSpeed * pickup.seconds + pickup.ahead};
}

const std::vector<LevelDesign>& levelDesigns() {
    static const std::vector<LevelDesign> designs = makeDesigns();
    return designs;
}

const LevelDesign& levelDesign(int buildIndex) {
    const auto& designs = levelDesigns();
    // An index outside the build picks the nearest level instead of failing: 0 gives Meadow, 7
    // gives City.
    const int index = std::clamp(buildIndex, 1, static_cast<int>(designs.size())) - 1;
    return designs[static_cast<std::size_t>(index)];
}

}  // namespace skydive
