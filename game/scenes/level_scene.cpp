/*
 * Builds one playable level from its LevelDesign. buildLevelScene works out where an unsteered
 * fall ends and lays the ground, trigger zones, landing spots and scenery from that point; the
 * plane, clouds and pickups follow the path of the fall. The skydiver comes next, then the camera
 * and the components for flow, sound and interface. That order counts: the later parts take
 * pointers to the skydiver's controller, which itself needs the props and landing markers made
 * before it.
 */
#include "game/scenes/level_scene.hpp"

#include <array>
#include <cstdint>
#include <string>

#include "game/camera_controller.hpp"
#include "game/camera_shake.hpp"
#include "game/gamer.hpp"
#include "game/hud.hpp"
#include "game/hud_feedback.hpp"
#include "game/level_flow.hpp"
#include "game/missed_landing.hpp"
#include "game/pendulum.hpp"
#include "game/player_controller.hpp"
#include "game/progress/level_progress.hpp"
#include "game/scenes/level_design.hpp"
#include "game/scenes/scene_kit.hpp"
#include "game/scenes/skydiver_builder.hpp"
#include "game/sound/level_sounds.hpp"
#include "game/steering_view.hpp"
#include "game/ui/level_map.hpp"
#include "game/ui/pause_menu.hpp"
#include "platform/physics/box_collider.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/mesh_renderer.hpp"
#include "platform/render/particle_effect.hpp"
#include "platform/scene/scene_object.hpp"

namespace skydive {
namespace {

using platform::PrimitiveType;
using platform::SceneObject;

constexpr glm::vec4 kWhite = rgb(0.97f, 0.97f, 1.0f);
constexpr glm::vec4 kWood = rgb(0.45f, 0.3f, 0.17f);
constexpr glm::vec4 kLeaves = rgb(0.16f, 0.48f, 0.16f);
constexpr glm::vec4 kMetal = rgb(0.62f, 0.64f, 0.68f);
constexpr glm::vec4 kDark = rgb(0.16f, 0.16f, 0.19f);
constexpr glm::vec4 kRed = rgb(0.85f, 0.15f, 0.12f);

// The camera rides this far above and behind the skydiver during the fall, so
// that its one-second swing at the end of the fall (38 down, 30 forward) puts
// it behind the landing points, looking at them.
constexpr glm::vec3 kCameraOffset{0.0f, 10.0f, -12.0f};
constexpr float kCameraPitch = 50.0f;  // degrees down during the fall
// The view reaches this far, where the renderer's haze has hidden the world;
// the ground plane (10 units a scale step) reaches well past it on every side.
constexpr float kViewDistance = 3000.0f;
// The scale comes to 660, a plane 6600 units wide: 3300 to each side of its centre, against a view
// of 3000.
constexpr float kGroundReach = 2.2f * kViewDistance / 10.0f;

// Landing points from the fall's end when nobody steers: further and more
// festive with a higher count, all in front of where the camera's swing ends
// (28 below and 18 ahead of the fall's end).
constexpr std::array<glm::vec3, 4> kLandingOffsets{
    {{-2.4f, 0.0f, 28.0f}, {-0.8f, 0.0f, 30.5f}, {0.8f, 0.0f, 33.0f}, {2.4f, 0.0f, 35.5f}}};
// Landing markers sit at this height too, so their parts subtract it to reach the ground.
constexpr float kLandingHeight = 1.0f;  // the skydiver's centre above the ground when standing

// A small deterministic generator, so every build of a level looks the same.
class Scatter {
public:
    explicit Scatter(std::uint32_t seed) : _state(seed) {}
    // The unsigned state wraps at 2^32, which the generator relies on. The top 24 bits are used
    // because a float holds them exactly, so the result can be 0 but stays below 1; the lowest
    // bits of such a generator repeat in short cycles.
    float next() {
        _state = _state * 1664525u + 1013904223u;
        return static_cast<float>(_state >> 8) / static_cast<float>(1u << 24);
    }
    float range(float low, float high) { return low + (high - low) * next(); }
    // Takes two draws, one for the sign and one for the distance. side(18, 80) gives a value in
    // -80 to -18 or 18 to 80, which leaves the middle free.
    float side(float near, float far) { return (next() < 0.5f ? -1.0f : 1.0f) * range(near, far); }

private:
    std::uint32_t _state;
};

// The moving props that PlayerController needs. A theme builder fills cubuk and balta; pervane is
// the plane's propeller and is added by buildLevelScene. The pointers own nothing.
struct Props {
    SceneObject* pervane = nullptr;
    SceneObject* cubuk = nullptr;
    SceneObject* balta = nullptr;
};

// Needs a finished skydiver, since the steering view takes its PlayerController. The camera gets
// the same fall and drift speeds as the skydiver, so the distance set here holds during the fall:
// in Meadow it starts at (0, 340, -12) with the skydiver at (0, 330, 0).
SceneObject& buildCamera(const LevelDesign& level, SceneObject& skydiver) {
    SceneObject& object = makeGroup(kCameraName, nullptr,
                                    {glm::vec3(0.0f, level.startHeight, 0.0f) + kCameraOffset,
                                     glm::vec3(1.0f),
                                     {kCameraPitch, 0.0f, 0.0f}});
    object.setTag("MainCamera");
    auto& camera = object.addComponent<platform::Camera>();
    camera.fieldOfView = 60.0f;
    camera.farClipPlane = kViewDistance;
    camera.backgroundColor = level.skyColor;
    auto& follow = object.addComponent<CameraController>();
    follow.movementSpeedY = level.fallSpeed;
    follow.movementSpeedZ = level.driftSpeed;
    follow.player = &skydiver;
    object.addComponent<SteeringView>().player = skydiver.getComponent<PlayerController>();
    return object;
}

// The plane the skydiver jumps from, with its propeller.
SceneObject& buildPlane(const LevelDesign& level, Palette& palette) {
    SceneObject& plane = makeGroup("Plane", nullptr, {{0.0f, level.startHeight + 4.0f, 1.0f}});
    makeShape("Fuselage", PrimitiveType::Cube, &plane, {{0, 0, 0}, {1.6f, 1.6f, 7.0f}}, kWhite, palette);
    makeShape("Wings", PrimitiveType::Cube, &plane, {{0, 0.3f, 0.6f}, {11.0f, 0.2f, 1.8f}}, kRed, palette);
    makeShape("Tail", PrimitiveType::Cube, &plane, {{0, 1.0f, -3.2f}, {0.2f, 1.6f, 1.0f}}, kRed, palette);
    makeShape("Stabilizer", PrimitiveType::Cube, &plane, {{0, 0.4f, -3.2f}, {3.6f, 0.15f, 0.9f}}, kRed,
              palette);
    // The blades cross at this group's origin, so turning the group spins them in place. At 3.65
    // they clear the fuselage, whose nose ends at 3.5. The propeller is returned instead of the
    // plane because it is the part that the controller turns.
    SceneObject& propeller = makeGroup("Propeller", &plane, {{0, 0, 3.65f}});
    makeShape("BladeA", PrimitiveType::Cube, &propeller, {{0, 0, 0}, {0.25f, 3.2f, 0.08f}}, kDark, palette);
    makeShape("BladeB", PrimitiveType::Cube, &propeller, {{0, 0, 0}, {3.2f, 0.25f, 0.08f}}, kDark, palette);
    return propeller;
}

void buildCloud(glm::vec3 at, Scatter& scatter, Palette& palette) {
    SceneObject& cloud = makeGroup("Cloud", nullptr, {at});
    // One size is drawn for the whole cloud and scales both the offsets and the puffs. At size 10
    // a puff is 8 to 12 wide but 3.5 tall, which keeps clouds flat.
    const float size = scatter.range(5.0f, 12.0f);
    for (int i = 0; i < 3; ++i) {
        const glm::vec3 offset{scatter.range(-0.6f, 0.6f) * size, scatter.range(-0.1f, 0.2f) * size,
                               scatter.range(-0.4f, 0.4f) * size};
        makeShape(
            "Puff", PrimitiveType::Sphere, &cloud,
            {offset, {size * scatter.range(0.8f, 1.2f), size * 0.35f, size * scatter.range(0.6f, 0.9f)}},
            kWhite, palette);
    }
}

void buildClouds(const LevelDesign& level, Palette& palette) {
    // The seed depends on the build index, so each level has its own sky.
    Scatter scatter(static_cast<std::uint32_t>(level.buildIndex) * 7919u + 17u);
    for (int i = 0; i < 46; ++i) {
        const float y = scatter.range(45.0f, level.startHeight + 20.0f);
        // The time at which the path passes this height, used to put the cloud near the path at
        // that moment. In Meadow, y 210 gives 10 seconds and a path z of 30, so the cloud lands
        // between z -10 and 100. Heights above the start give a small negative time and a place
        // slightly further back.
        const float seconds = (level.startHeight - y) / level.fallSpeed;
        // Clear of the steering corridor, so nothing hides the skydiver or the pickups.
        const glm::vec3 at{scatter.side(18.0f, 80.0f), y,
                           level.driftSpeed * seconds + scatter.range(-40.0f, 70.0f)};
        buildCloud(at, scatter, palette);
    }
}

// All parts scale with height. At 8 the trunk runs from 0 to 4, since a cylinder is 2 units tall
// at scale 1, and the crown from 3 to 7.4, so the two overlap without a gap.
void buildTree(glm::vec3 at, float height, Palette& palette) {
    SceneObject& tree = makeGroup("Tree", nullptr, {at});
    makeShape("Trunk", PrimitiveType::Cylinder, &tree, {{0, height * 0.25f, 0}, {0.5f, height * 0.25f, 0.5f}},
              kWood, palette);
    makeShape("Crown", PrimitiveType::Sphere, &tree, {{0, height * 0.65f, 0}, glm::vec3(height * 0.55f)},
              kLeaves, palette);
}

void buildPalm(glm::vec3 at, float height, Palette& palette) {
    SceneObject& palm = makeGroup("Palm", nullptr, {at});
    makeShape("Trunk", PrimitiveType::Cylinder, &palm, {{0, height * 0.5f, 0}, {0.35f, height * 0.5f, 0.35f}},
              rgb(0.55f, 0.4f, 0.25f), palette);
    // The yaws are 45, 135, 225 and 315 degrees. Each frond is a bar centred on the top of the
    // trunk, so it sticks out on both sides of it.
    for (int i = 0; i < 4; ++i) {
        makeShape(
            "Frond", PrimitiveType::Cube, &palm,
            {{0, height, 0}, {0.6f, 0.1f, height * 0.45f}, {15.0f, 45.0f + 90.0f * static_cast<float>(i), 0}},
            rgb(0.2f, 0.6f, 0.2f), palette);
    }
}

// A spinning rotor about its own Z axis, facing the camera (-Z), on a mast.
SceneObject& buildTurbine(glm::vec3 base, float height, glm::vec4 mastColor, Palette& palette) {
    SceneObject& mast = makeGroup("Turbine", nullptr, {base});
    makeShape("Mast", PrimitiveType::Cylinder, &mast, {{0, height * 0.5f, 0}, {0.7f, height * 0.5f, 0.7f}},
              mastColor, palette);
    // Set 0.8 in front of the mast, whose radius is 0.35, so the blades turn without cutting
    // through it. This group is returned, as spinning the mast would swing the whole turbine
    // round.
    SceneObject& rotor = makeGroup("Rotor", &mast, {{0, height, -0.8f}});
    for (int i = 0; i < 3; ++i) {
        // An arm at the rotor's centre carries the turn of 0, 120 or 240 degrees, so the blade
        // itself can be laid out straight up. It runs from 0.2 to 6.2, and the hub, 0.45 in
        // radius, hides the inner end.
        SceneObject& arm = makeGroup(
            "BladeArm", &rotor, {glm::vec3(0.0f), glm::vec3(1.0f), {0, 0, 120.0f * static_cast<float>(i)}});
        makeShape("Blade", PrimitiveType::Cube, &arm, {{0, 3.2f, 0}, {0.7f, 6.0f, 0.15f}}, kWhite, palette);
    }
    makeShape("Hub", PrimitiveType::Sphere, &rotor, {{0, 0, 0}, glm::vec3(0.9f)}, kMetal, palette);
    return rotor;
}

// A prop hanging from `pivot`, swinging about its own Z axis; it hangs straight
// down at a Z angle of 180, where its geometry (laid out along +Y) points down.
SceneObject& buildHanging(glm::vec3 pivot, float length, glm::vec4 color, bool ball, Palette& palette) {
    SceneObject& hanging = makeGroup("Swing", nullptr, {pivot, glm::vec3(1.0f), {0, 0, 180.0f}});
    if (ball) {
        makeBeam("Cable", &hanging, {0, 0, 0}, {0, length, 0}, 0.08f, kDark, palette);
        // The ball's radius is 0.9 and its centre lies 0.8 past the cable's end, so the cable runs
        // slightly into it. The lowest point is length + 1.7 below the pivot.
        makeShape("Ball", PrimitiveType::Sphere, &hanging, {{0, length + 0.8f, 0}, glm::vec3(1.8f)}, color,
                  palette);
    } else {
        makeBeam("RopeL", &hanging, {-0.7f, 0, 0}, {-0.7f, length, 0}, 0.06f, kWood, palette);
        makeBeam("RopeR", &hanging, {0.7f, 0, 0}, {0.7f, length, 0}, 0.06f, kWood, palette);
        makeShape("Seat", PrimitiveType::Cube, &hanging, {{0, length, 0}, {1.8f, 0.15f, 0.6f}}, color,
                  palette);
    }
    return hanging;
}

// The gate of the landing field: a barrier arm that lifts as the level starts.
void buildBarrier(glm::vec3 base, Palette& palette) {
    SceneObject& post = makeGroup("Barrier", nullptr, {base});
    makeShape("Post", PrimitiveType::Cube, &post, {{0, 0.7f, 0}, {0.4f, 1.4f, 0.4f}}, kDark, palette);
    // 350 degrees is 10 below level. The stripes are 1 long with centres from 0.5 to 5.5, which
    // makes an unbroken arm of 6 units starting at the pivot, so the group turns about the post
    // end.
    SceneObject& arm = makeGroup("BarrierArm", &post, {{0.2f, 1.2f, 0}, glm::vec3(1.0f), {0, 0, 350.0f}});
    for (int i = 0; i < 6; ++i) {
        makeShape("Stripe", PrimitiveType::Cube, &arm,
                  {{0.5f + static_cast<float>(i), 0, 0}, {1.0f, 0.22f, 0.22f}}, i % 2 == 0 ? kRed : kWhite,
                  palette);
    }
    auto& turning = arm.addComponent<pendulum>();
    turning.target2 = 40.0f;
    turning.speed = 10.0f;
}

// All scenery is placed from end.z, 74.4 here, so a change to the start height or the speeds moves
// it along with the landing spots. Trees keep at least 12 units from the middle line.
Props buildMeadow(glm::vec3 end, Palette& palette) {
    Props props;
    Scatter scatter(101u);
    for (int i = 0; i < 30; ++i) {
        const glm::vec3 at{scatter.side(12.0f, 90.0f), 0.0f, end.z + scatter.range(-60.0f, 140.0f)};
        buildTree(at, scatter.range(4.0f, 8.0f), palette);
    }
    SceneObject& barn = makeGroup("Barn", nullptr, {{-24.0f, 0.0f, end.z + 70.0f}});
    makeShape("Walls", PrimitiveType::Cube, &barn, {{0, 3, 0}, {10, 6, 8}}, rgb(0.7f, 0.15f, 0.12f), palette);
    makeShape("Roof", PrimitiveType::Cube, &barn, {{0, 6.5f, 0}, {10.4f, 4.0f, 4.0f}, {45.0f, 90.0f, 0}},
              kDark, palette);
    props.cubuk = &buildTurbine({20.0f, 0.0f, end.z + 72.0f}, 16.0f, kWhite, palette);
    SceneObject& frame = makeGroup("SwingFrame", nullptr, {{13.0f, 0.0f, end.z + 40.0f}});
    makeShape("PostL", PrimitiveType::Cube, &frame, {{-1.6f, 3, 0}, {0.25f, 6, 0.25f}}, kWood, palette);
    makeShape("PostR", PrimitiveType::Cube, &frame, {{1.6f, 3, 0}, {0.25f, 6, 0.25f}}, kWood, palette);
    makeShape("Bar", PrimitiveType::Cube, &frame, {{0, 6, 0}, {3.6f, 0.25f, 0.25f}}, kWood, palette);
    // The swing is an object of its own, not a child of the frame, so its pivot repeats the bar's
    // position: x 13, height 6, end.z + 40. Move both together. Ropes of 4.2 leave the seat 1.8
    // above the ground.
    props.balta = &buildHanging({13.0f, 6.0f, end.z + 40.0f}, 4.2f, kRed, false, palette);
    return props;
}

Props buildSeaside(glm::vec3 end, Palette& palette) {
    Props props;
    // The shore runs along x = 30; the sea reaches the haze as the ground does.
    constexpr float kShore = 30.0f;
    // Half the plane's width is kGroundReach * 5 = 3300. With the centre that far beyond the
    // shore, the near edge falls exactly on x = 30. The height of 0.25 keeps the water above the
    // ground plane; at the same height the two would flicker through each other.
    makeShape("Sea", PrimitiveType::Plane, nullptr,
              {{kShore + kGroundReach * 5.0f, 0.25f, end.z + 40.0f}, {kGroundReach, 1.0f, kGroundReach}},
              rgb(0.12f, 0.45f, 0.75f), palette);
    Scatter scatter(202u);
    for (int i = 0; i < 18; ++i) {
        // The range is negated instead of using side(), because palms belong on the land side and
        // the right side runs into the sea.
        const glm::vec3 at{-scatter.range(12.0f, 60.0f), 0.0f, end.z + scatter.range(-40.0f, 120.0f)};
        buildPalm(at, scatter.range(5.0f, 8.0f), palette);
    }
    // Umbrellas stand between the landing spots and the shore. The furthest has its pole at 26 and
    // a shade 1.5 in radius, so it stays short of the water at 30.
    for (int i = 0; i < 8; ++i) {
        SceneObject& umbrella = makeGroup(
            "Umbrella", nullptr, {{scatter.range(9.0f, 26.0f), 0.0f, end.z + scatter.range(10.0f, 90.0f)}});
        makeShape("Pole", PrimitiveType::Cylinder, &umbrella, {{0, 1.2f, 0}, {0.1f, 1.2f, 0.1f}}, kWhite,
                  palette);
        makeShape("Shade", PrimitiveType::Cone, &umbrella, {{0, 2.2f, 0}, {3.0f, 0.8f, 3.0f}},
                  i % 2 == 0 ? kRed : rgb(0.1f, 0.6f, 0.9f), palette);
    }
    SceneObject& lighthouse = makeGroup("Lighthouse", nullptr, {{30.0f, 0.0f, end.z + 95.0f}});
    // A ring is 3.2 tall, so centres from 1.6 in steps of 3.2 stack them without gaps up to 16.
    for (int i = 0; i < 5; ++i) {
        makeShape("Ring", PrimitiveType::Cylinder, &lighthouse,
                  {{0, 1.6f + 3.2f * static_cast<float>(i), 0}, {2.4f, 1.6f, 2.4f}},
                  i % 2 == 0 ? kRed : kWhite, palette);
    }
    props.cubuk = &buildTurbine({-22.0f, 0.0f, end.z + 78.0f}, 18.0f, kWhite, palette);
    SceneObject& pier = makeGroup("LanternPost", nullptr, {{12.0f, 0.0f, end.z + 36.0f}});
    makeShape("Post", PrimitiveType::Cube, &pier, {{0, 3.5f, 0}, {0.3f, 7.0f, 0.3f}}, kWood, palette);
    makeShape("Arm", PrimitiveType::Cube, &pier, {{-1.0f, 7.0f, 0}, {2.2f, 0.25f, 0.25f}}, kWood, palette);
    // The pivot at x 11 and height 7 lies on the lantern post's arm, which spans x 9.9 to 12.1.
    // When still, the lantern's underside is 7 - 3 - 1.7 = 2.3 above the ground.
    props.balta = &buildHanging({11.0f, 7.0f, end.z + 36.0f}, 3.0f, rgb(1.0f, 0.8f, 0.2f), true, palette);
    return props;
}

Props buildCity(glm::vec3 end, Palette& palette) {
    Props props;
    // The avenue ends in a plaza where the landing spots are.
    makeShape("Avenue", PrimitiveType::Cube, nullptr, {{0.0f, 0.1f, end.z - 95.0f}, {12.0f, 0.2f, 220.0f}},
              kDark, palette);
    Scatter scatter(303u);
    // Eight rows of three buildings on both sides, 48 in all. Centres at 16, 30 and 44 with a
    // width of 10 put the nearest walls 11 from the middle, so the avenue, 6 to each side, stays
    // open. Height and shade are drawn in loop order, so an extra draw or a changed loop count
    // reshapes every building after it.
    for (int row = 0; row < 8; ++row) {
        for (float side : {-1.0f, 1.0f}) {
            for (int col = 0; col < 3; ++col) {
                const float height = scatter.range(8.0f, 42.0f);
                // A cube is placed by its centre, so half the height stands it on the ground.
                const glm::vec3 at{side * (16.0f + 14.0f * static_cast<float>(col)), height * 0.5f,
                                   end.z - 50.0f + 22.0f * static_cast<float>(row)};
                const float shade = scatter.range(0.5f, 0.85f);
                makeShape("Building", PrimitiveType::Cube, nullptr, {at, {10.0f, height, 12.0f}},
                          rgb(shade, shade * 0.95f, shade * 0.9f), palette);
            }
        }
    }
    props.cubuk = &buildTurbine({-16.0f, 30.0f, end.z + 80.0f}, 6.0f, kMetal, palette);
    SceneObject& crane = makeGroup("Crane", nullptr, {{14.0f, 0.0f, end.z + 44.0f}});
    makeShape("Tower", PrimitiveType::Cube, &crane, {{0, 11, 0}, {0.8f, 22, 0.8f}}, rgb(1.0f, 0.75f, 0.1f),
              palette);
    makeShape("Jib", PrimitiveType::Cube, &crane, {{-4, 22, 0}, {10, 0.6f, 0.6f}}, rgb(1.0f, 0.75f, 0.1f),
              palette);
    // The pivot lies on the jib, which runs from x 5 to 15 at height 22. When still, the ball's
    // underside is 22 - 9 - 1.7 = 11.3 above the ground.
    props.balta = &buildHanging({6.0f, 22.0f, end.z + 44.0f}, 9.0f, kDark, true, palette);
    return props;
}

// Coloured pads, flags and, for the best one, a stage.
SceneObject& buildLandingSpot(int which, glm::vec3 point, Palette& palette) {
    // which must be 0 to 3: it indexes the names and the pad colours, and both follow the order A,
    // B, C, D used for the stars, so 3 is the best spot.
    static constexpr const char* kNames[] = {"PositionA", "PositionB", "PositionC", "PositionD"};
    static constexpr std::array<glm::vec4, 4> kPads{
        {rgb(0.45f, 0.3f, 0.15f), rgb(0.5f, 0.85f, 0.35f), rgb(0.2f, 0.55f, 0.95f), rgb(1.0f, 0.8f, 0.15f)}};
    SceneObject& marker = makeGroup(kNames[which], nullptr, {point});
    const glm::vec4 pad = kPads[static_cast<std::size_t>(which)];
    // The marker's origin is at the standing skydiver's centre, 1 above the ground. Taking that
    // off and adding half the thickness rests the pad on the ground, from 0 to 0.06.
    makeShape("Pad", PrimitiveType::Cylinder, &marker, {{0, -kLandingHeight + 0.03f, 0}, {2.6f, 0.03f, 2.6f}},
              pad, palette);
    if (which < 3) {  // flags on the left, clear of the view; the best spot has its arch
        makeShape("Pole", PrimitiveType::Cylinder, &marker, {{-1.8f, 0.5f, 1.0f}, {0.06f, 1.5f, 0.06f}},
                  kWhite, palette);
        makeShape("Flag", PrimitiveType::Cube, &marker, {{-2.15f, 1.7f, 1.0f}, {0.7f, 0.45f, 0.04f}}, pad,
                  palette);
    }
    if (which == 3) {
        // Runs from 0.02 to 0.1 above the ground, so its top shows over the pad's 0.06.
        makeShape("Stage", PrimitiveType::Cube, &marker,
                  {{0, -kLandingHeight + 0.06f, 1.0f}, {2.4f, 0.08f, 4.0f}}, kRed, palette);
        makeShape("ArchL", PrimitiveType::Cube, &marker, {{-1.3f, 1.0f, 1.8f}, {0.2f, 4.0f, 0.2f}}, kRed,
                  palette);
        makeShape("ArchR", PrimitiveType::Cube, &marker, {{1.3f, 1.0f, 1.8f}, {0.2f, 4.0f, 0.2f}}, kRed,
                  palette);
        makeShape("ArchTop", PrimitiveType::Cube, &marker, {{0, 3.0f, 1.8f}, {2.8f, 0.25f, 0.2f}},
                  rgb(1, 0.8f, 0.15f), palette);
    }
    return marker;
}

// A halo round a pickup, unlit so that it reads from afar on any background.
void addGlow(SceneObject& pickup, glm::vec4 color, Palette& palette) {
    // The sphere is 2.2 across and encloses the pickup's shapes, none wider than 1.6. Callers pass
    // an alpha of 0.35 so that the pickup can show through.
    SceneObject& glow =
        makeShape("Glow", PrimitiveType::Sphere, &pickup, {{0, 0, 0}, glm::vec3(2.2f)}, color, palette);
    glow.getComponent<platform::MeshRenderer>()->setSharedMaterial(palette.material(color, false));
}

void buildItem(const LevelDesign& level, const Pickup& pickup, Palette& palette) {
    // Indexed by PickupKind, so the order must match its first four values. Bag and Enemy would
    // read past the end; buildLevelScene sends them to their own builders.
    static constexpr const char* kTags[] = {"Ayakkabi", "Short", "Bluz", "Don"};
    const int kind = static_cast<int>(pickup.kind);  // Shoes, Shorts, Blouse, Underwear
    // The name is the piece index as text, "2" for piece 2. Apart from the colour, nothing else on
    // the object tells which piece it is, so a more descriptive name would lose it.
    SceneObject& item = makeGroup(std::to_string(pickup.piece), nullptr, {pickupPosition(level, pickup)});
    item.setTag(kTags[kind]);
    item.addComponent<platform::BoxCollider>(glm::vec3(1.6f)).setIsTrigger(true);
    const glm::vec4 color{pieceColor(kind, pickup.piece), 1.0f};
    switch (pickup.kind) {
    case PickupKind::Shoes:
        makeShape("Shoe", PrimitiveType::Cube, &item, {{-0.3f, 0, 0}, {0.45f, 0.3f, 0.9f}}, color, palette);
        makeShape("Shoe", PrimitiveType::Cube, &item, {{0.3f, 0, 0}, {0.45f, 0.3f, 0.9f}}, color, palette);
        break;
    case PickupKind::Shorts:
        makeShape("Waist", PrimitiveType::Cube, &item, {{0, 0.2f, 0}, {1.1f, 0.35f, 0.5f}}, color, palette);
        makeShape("LegL", PrimitiveType::Cube, &item, {{-0.3f, -0.2f, 0}, {0.45f, 0.5f, 0.5f}}, color,
                  palette);
        makeShape("LegR", PrimitiveType::Cube, &item, {{0.3f, -0.2f, 0}, {0.45f, 0.5f, 0.5f}}, color,
                  palette);
        break;
    case PickupKind::Blouse:
        makeShape("Body", PrimitiveType::Cube, &item, {{0, 0, 0}, {0.9f, 1.0f, 0.4f}}, color, palette);
        makeShape("Sleeves", PrimitiveType::Cube, &item, {{0, 0.3f, 0}, {1.6f, 0.3f, 0.4f}}, color, palette);
        break;
    // Underwear is the one item kind left for this branch.
    default:
        makeShape("Band", PrimitiveType::Cube, &item, {{0, 0, 0}, {1.0f, 0.3f, 0.5f}}, color, palette);
        makeShape("Front", PrimitiveType::Cube, &item, {{0, -0.25f, 0}, {0.4f, 0.3f, 0.5f}}, color, palette);
        break;
    }
    addGlow(item, {1.0f, 0.95f, 0.6f, 0.35f}, palette);
}

void buildBag(const LevelDesign& level, const Pickup& pickup, Palette& palette) {
    SceneObject& bag = makeGroup("Bag", nullptr, {pickupPosition(level, pickup)});
    bag.setTag("Bag");
    bag.addComponent<platform::BoxCollider>(glm::vec3(1.6f)).setIsTrigger(true);
    makeShape("Pack", PrimitiveType::Cube, &bag, {{0, 0, 0}, {0.9f, 1.1f, 0.5f}}, rgb(0.2f, 0.24f, 0.3f),
              palette);
    makeShape("Strap", PrimitiveType::Cube, &bag, {{0, 0, 0.27f}, {0.2f, 1.2f, 0.05f}}, kRed, palette);
    addGlow(bag, {0.6f, 0.9f, 1.0f, 0.35f}, palette);
}

void buildEnemy(const LevelDesign& level, const Pickup& pickup, Palette& palette) {
    SceneObject& drone = makeGroup("Drone", nullptr, {pickupPosition(level, pickup)});
    drone.setTag("Enemy");
    // Unlike the items and the bag, this collider isn't made a trigger, and the drone has a
    // rigidbody so that a force can knock it away. Gravity is off because with it the drone would
    // drop from its place before the skydiver arrives.
    drone.addComponent<platform::BoxCollider>(glm::vec3(1.8f, 0.7f, 1.8f));
    auto& body = drone.addComponent<platform::Rigidbody>();
    body.setMass(5.0f);
    body.setUseGravity(false);
    makeShape("Body", PrimitiveType::Cube, &drone, {{0, 0, 0}, {1.2f, 0.4f, 1.2f}}, kDark, palette);
    makeShape("Eye", PrimitiveType::Sphere, &drone, {{0, -0.1f, 0.6f}, glm::vec3(0.35f)}, kRed, palette);
    for (float sx : {-1.0f, 1.0f}) {
        for (float sz : {-1.0f, 1.0f}) {
            makeShape("Rotor", PrimitiveType::Cylinder, &drone,
                      {{0.8f * sx, 0.25f, 0.8f * sz}, {0.9f, 0.03f, 0.9f}}, rgb(0.8f, 0.2f, 0.2f), palette);
        }
    }
}

// Emits a burst of 120 and then 30 a second for 1.5 seconds, about 165 pieces in all. It doesn't
// play on its own; the Gamer component receives it in buildLevelScene.
platform::ParticleSettings confettiSettings() {
    platform::ParticleSettings s;
    s.looping = false;
    s.duration = 1.5f;
    s.burstCount = 120;
    s.emissionRate = 30.0f;
    s.lifetime = 2.5f;
    s.startSpeed = 10.0f;
    s.spreadAngle = 40.0f;
    s.startSize = 0.2f;
    s.startColor = {0.3f, 0.9f, 1.0f, 1.0f};
    s.endColor = {1.0f, 0.4f, 0.8f, 0.3f};
    s.gravity = {0.0f, -5.0f, 0.0f};
    s.playOnAwake = false;
    return s;
}

// The sparks of a pickup, at the skydiver.
platform::ParticleSettings sparkSettings() {
    platform::ParticleSettings s;
    s.looping = false;
    s.duration = 0.1f;
    s.burstCount = 28;
    // With no steady emission, the whole effect is the single burst of 28. The end colour's alpha
    // of 0 lets the sparks fade instead of vanishing.
    s.emissionRate = 0.0f;
    s.lifetime = 0.6f;
    s.startSpeed = 6.0f;
    s.spreadAngle = 70.0f;
    s.startSize = 0.28f;
    s.startColor = {1.0f, 0.95f, 0.5f, 1.0f};
    s.endColor = {1.0f, 0.6f, 0.2f, 0.0f};
    s.gravity = {0.0f, -6.0f, 0.0f};
    s.playOnAwake = false;
    return s;
}

}  // namespace

void buildLevelScene(const LevelDesign& level) {
    Palette palette;
    const glm::vec3 end = fallEnd(level);

    // The ground, the zone where the fall ends and the landing surface.
    // The ground reaches past the haze, so its edges are never in view.
    makeShape("Ground", PrimitiveType::Plane, nullptr,
              {{0.0f, 0.0f, end.z + 40.0f}, {kGroundReach, 1.0f, kGroundReach}}, level.groundColor, palette);
    // The box is 2 tall, so a centre 1 below kGroundZoneTop puts its top exactly at that height.
    // fallSeconds and fallEnd count on this.
    SceneObject& zone = makeGroup("GroundZone", nullptr, {{0.0f, kGroundZoneTop - 1.0f, end.z}});
    zone.setTag("Ground");
    zone.addComponent<platform::BoxCollider>(glm::vec3(400.0f, 2.0f, 400.0f)).setIsTrigger(true);
    // Its top sits just above the feet of a skydiver standing at a landing point.
    SceneObject& landing = makeGroup("LandingSurface", nullptr, {{0.0f, 0.3f, end.z + 40.0f}});
    landing.setTag("EndGround");
    // The surface spans -0.2 to 0.8. At a landing point the skydiver's centre is at 1 and its box
    // reaches down to 0.6, so the two overlap; contact begins with the centre at 1.2, just before
    // the point is reached.
    landing.addComponent<platform::BoxCollider>(glm::vec3(400.0f, 1.0f, 400.0f)).setIsTrigger(true);

    std::array<SceneObject*, 4> markers{};
    for (int i = 0; i < 4; ++i) {
        // The height of the fall's end is replaced by the standing height. In Meadow, A becomes
        // (-2.4, 1, 102.4) and D (2.4, 1, 109.9).
        const glm::vec3 point =
            glm::vec3(end.x, kLandingHeight, end.z) + kLandingOffsets[static_cast<std::size_t>(i)];
        markers[static_cast<std::size_t>(i)] = &buildLandingSpot(i, point, palette);
    }
    buildBarrier({-7.0f, 0.0f, end.z + 20.0f}, palette);

    Props props;
    // There is no default branch: a new theme without a case here would leave cubuk and balta
    // null.
    switch (level.theme) {
    case Theme::Meadow:
        props = buildMeadow(end, palette);
        break;
    case Theme::Seaside:
        props = buildSeaside(end, palette);
        break;
    case Theme::City:
        props = buildCity(end, palette);
        break;
    }
    // Must come after the switch, since each case assigns the whole struct and would reset pervane
    // to null.
    props.pervane = &buildPlane(level, palette);
    buildClouds(level, palette);

    for (const Pickup& pickup : level.pickups) {
        switch (pickup.kind) {
        case PickupKind::Bag:
            buildBag(level, pickup, palette);
            break;
        case PickupKind::Enemy:
            buildEnemy(level, pickup, palette);
            break;
        default:
            buildItem(level, pickup, palette);
            break;
        }
    }

    // Starts at x 0 and z 0, where the pickup timeline and fallEnd begin. Another start would
    // shift the skydiver off the path that they assume.
    Skydiver skydiver = buildSkydiver({0.0f, level.startHeight, 0.0f}, level.fallSpeed, level.driftSpeed,
                                      level.steeringGain, palette);
    PlayerController& controller = *skydiver.controller;
    controller.pervane = props.pervane;
    controller.cubuk = props.cubuk;
    controller.balta = props.balta;
    controller.PositionA = markers[0];
    controller.PositionB = markers[1];
    controller.PositionC = markers[2];
    controller.PositionD = markers[3];

    SceneObject& camera = buildCamera(level, *skydiver.root);

    // Placed 2.5 units beyond the furthest landing point and 2 above the ground, so the confetti
    // bursts behind the skydiver as the camera sees it. The same object carries the level's flow
    // and sound components.
    SceneObject& flow =
        makeGroup(kLevelName, nullptr, {glm::vec3(0.0f, kLandingHeight + 1.0f, end.z + 38.0f)});
    auto& confetti = flow.addComponent<platform::ParticleEffect>(confettiSettings(), 200);
    auto& gamer = flow.addComponent<Gamer>();
    gamer.confetti = &confetti;
    auto& missed = flow.addComponent<MissedLanding>();
    missed.player = &controller;
    missed.gamer = &gamer;

    flow.addComponent<LevelSounds>().player = &controller;

    // Levels keep counting past the three scenes; the steering hint is for the very first one.
    const int number = levelNumber(level.buildIndex);
    const bool steerHint = number == 1;
    Hud& hud = Hud::build(levelTitle(number, level.place), steerHint, controller);
    // Takes the same steerHint as Hud::build, so that the reserved screen space matches the
    // interface actually shown.
    camera.getComponent<SteeringView>()->reserve = Hud::screenReserve(steerHint);
    auto& shake = camera.addComponent<CameraShake>();
    shake.player = &controller;
    // A child of the skydiver, so the sparks appear where it is at the moment of a pickup.
    SceneObject& sparks = makeGroup("PickupSparks", skydiver.root);
    // The interface may come without feedback. The group then stays empty, and the shake has only
    // its player set.
    if (HudFeedback* feedback = hud.feedback.get()) {
        feedback->shake = &shake;
        feedback->burst = &sparks.addComponent<platform::ParticleEffect>(sparkSettings(), 32);
    }
    // After the last level the first one follows, so in City the map is given "Meadow" as the next
    // place.
    const int next = level.buildIndex == kLevelCount ? kFirstLevel : level.buildIndex + 1;
    LevelMap::build(controller, number, levelDesign(next).place);
    PauseMenu::build(gamer);
}

}  // namespace skydive
