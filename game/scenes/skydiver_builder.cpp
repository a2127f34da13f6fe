/*
 * Assembles the skydiver as one root with five children: body, backpack, parachute, wind and
 * celebration. The Animator sits on the root and moves the body, arms and backpack through tracks
 * that name them by path, so the names given to the objects and those in the tracks must agree.
 * The order in which the children are made matters too, because the controller finds the backpack
 * by its index. Once the parts exist, the PlayerController receives pointers to them, the speeds
 * and the lists of hidden outfit pieces.
 */
#include "game/scenes/skydiver_builder.hpp"

#include <array>
#include <string>
#include <vector>

#include "game/canopy_opener.hpp"
#include "game/player_controller.hpp"
#include "game/scenes/scene_kit.hpp"
#include "platform/assets/generated_meshes.hpp"
#include "platform/physics/box_collider.hpp"
#include "platform/render/animator.hpp"
#include "platform/render/particle_effect.hpp"
#include "platform/render/skinned_mesh_renderer.hpp"
#include "platform/scene/scene_object.hpp"

namespace skydive {
namespace {

using platform::PrimitiveType;

constexpr glm::vec4 kSuit = rgb(0.42f, 0.48f, 0.58f);
constexpr glm::vec4 kSkin = rgb(0.95f, 0.77f, 0.6f);
constexpr glm::vec4 kHelmet = rgb(0.95f, 0.95f, 0.97f);
constexpr glm::vec4 kGoggles = rgb(0.1f, 0.12f, 0.16f);
constexpr glm::vec4 kBackpack = rgb(0.2f, 0.24f, 0.3f);
constexpr glm::vec4 kCanopy = rgb(0.93f, 0.22f, 0.18f);
constexpr glm::vec4 kLines = rgb(0.9f, 0.9f, 0.85f);

// Rest poses of the animated parts, in their parent's space.
constexpr glm::vec3 kArmLeft{-0.45f, 0.75f, 0.0f};
constexpr glm::vec3 kArmRight{0.45f, 0.75f, 0.0f};
constexpr glm::vec3 kLying{90.0f, 0.0f, 0.0f};  // belly down, head forward
constexpr glm::vec3 kUpright{0.0f, 0.0f, 0.0f};
constexpr glm::vec3 kTurned{0.0f, 180.0f, 0.0f};

// Indexed by kind, then by piece; the rows must keep the order of kNames and of the switch in
// buildPieces.
constexpr std::array<std::array<glm::vec3, kPiecesPerKind>, 4> kPieceColors{{
    {{{0.85f, 0.12f, 0.12f}, {0.96f, 0.96f, 0.96f}, {0.12f, 0.12f, 0.14f}}},  // shoes
    {{{0.12f, 0.32f, 0.9f}, {0.12f, 0.7f, 0.22f}, {1.0f, 0.55f, 0.1f}}},      // shorts
    {{{1.0f, 0.42f, 0.7f}, {1.0f, 0.86f, 0.1f}, {0.1f, 0.85f, 0.9f}}},        // blouses
    {{{0.56f, 0.2f, 0.82f}, {0.1f, 0.55f, 0.55f}, {0.65f, 0.92f, 0.2f}}},     // underwear
}};

// A key holds a position as well as angles. The default is the parent's origin, right for the body
// and the backpack, while arm keys have to repeat their shoulder offset.
platform::AnimationKey key(float time, glm::vec3 euler, glm::vec3 position = glm::vec3(0.0f)) {
    platform::AnimationKey k;
    k.time = time;
    k.localPosition = position;
    k.localEulerAngles = euler;
    return k;
}

// The body and the backpack move as one: the backpack is the root's own child.
void addBodyTracks(platform::AnimationState& state, std::vector<platform::AnimationKey> keys) {
    // The first track takes a copy and the second takes the vector itself; moving it in the first
    // push would leave the backpack without keys.
    state.tracks.push_back({"Player", keys});
    state.tracks.push_back({"Backpack", std::move(keys)});
}

// Arm swings about Z, given for the left arm; the right one mirrors them.
void addArmTracks(platform::AnimationState& state, const std::vector<std::pair<float, float>>& leftZ) {
    // An arm hangs along -Y at angle 0. For the left arm, -100 degrees points it out to -X and
    // slightly upward, and -165 almost straight up; the right arm gets +100 and +165 for the same
    // pose on the other side.
    platform::AnimationTrack left{"Player/ArmL", {}};
    platform::AnimationTrack right{"Player/ArmR", {}};
    for (const auto& [time, z] : leftZ) {
        left.keys.push_back(key(time, {0.0f, 0.0f, z}, kArmLeft));
        right.keys.push_back(key(time, {0.0f, 0.0f, -z}, kArmRight));
    }
    state.tracks.push_back(std::move(left));
    state.tracks.push_back(std::move(right));
}

// States refer to each other by name: the last argument of a one-shot state is the one that
// follows it, so renaming a state means changing those strings too. In each state the last key
// falls on the state's duration, except for the single held key in the dance loop.
void addStates(platform::Animator& animator) {
    platform::AnimationState& flying = animator.addState("SkyDive_Flying", 1.2f, true);
    // The first and last keys are equal, here and in the arm swing, so the loop closes without a
    // jump; the middle key adds a 3 degree sway and a lift of 0.06.
    addBodyTracks(
        flying, {key(0.0f, kLying), key(0.6f, {90.0f, 0.0f, 3.0f}, {0.0f, 0.06f, 0.0f}), key(1.2f, kLying)});
    addArmTracks(flying, {{0.0f, -100.0f}, {0.6f, -90.0f}, {1.2f, -100.0f}});

    // Hit by an enemy: a barrel roll, then back to the fall.
    platform::AnimationState& hit =
        animator.addState("SkyDive_Flyingtofloat 0", 0.8f, false, "SkyDive_Flying");
    // 360 degrees is the same pose as kLying, so the roll runs into the flying loop without a
    // snap. The key at 180 marks the half-way point of the turn.
    addBodyTracks(hit,
                  {key(0.0f, kLying), key(0.4f, {90.0f, 0.0f, 180.0f}), key(0.8f, {90.0f, 0.0f, 360.0f})});
    addArmTracks(hit, {{0.0f, -100.0f}, {0.4f, -150.0f}, {0.8f, -100.0f}});

    platform::AnimationState& toFloat =
        animator.addState("SkyDive_Flyingtofloat", 0.6f, false, "SkyDive_FloatIdle");
    // The body rises from lying to upright in the same 0.6 seconds in which the arms go from
    // spread to overhead.
    addBodyTracks(toFloat, {key(0.0f, kLying), key(0.6f, kUpright)});
    addArmTracks(toFloat, {{0.0f, -100.0f}, {0.6f, -165.0f}});

    // Under the open canopy: upright, hands up on the lines; the last pose is held.
    platform::AnimationState& floatIdle = animator.addState("SkyDive_FloatIdle", 0.7f, false);
    addBodyTracks(floatIdle, {key(0.0f, kLying), key(0.7f, kUpright)});
    addArmTracks(floatIdle, {{0.0f, -100.0f}, {0.7f, -165.0f}});

    // The controller turns the body round at the landing; the backpack follows in step.
    platform::AnimationState& dance = animator.addState("SkyDive_Dance", 1.0f, false, "SkyDive_DanceLoop");
    dance.tracks.push_back({"Backpack", {key(0.0f, kUpright), key(1.0f, kTurned)}});
    addArmTracks(dance, {{0.0f, -165.0f}, {0.5f, -120.0f}, {1.0f, -165.0f}});

    platform::AnimationState& danceLoop = animator.addState("SkyDive_DanceLoop", 0.8f, true);
    // A single key is a constant pose: the backpack stays turned by 180 degrees, where the dance
    // state left it.
    danceLoop.tracks.push_back({"Backpack", {key(0.0f, kTurned)}});
    // The arms alternate here, so addArmTracks, which mirrors them, cannot be used: at 0 seconds
    // the left is up at 165 degrees and the right out at 110, and at 0.4 seconds they have
    // swapped.
    platform::AnimationTrack left{"Player/ArmL",
                                  {key(0.0f, {0, 0, -165}, kArmLeft), key(0.4f, {0, 0, -110}, kArmLeft),
                                   key(0.8f, {0, 0, -165}, kArmLeft)}};
    platform::AnimationTrack right{"Player/ArmR",
                                   {key(0.0f, {0, 0, 110}, kArmRight), key(0.4f, {0, 0, 165}, kArmRight),
                                    key(0.8f, {0, 0, 110}, kArmRight)}};
    danceLoop.tracks.push_back(std::move(left));
    danceLoop.tracks.push_back(std::move(right));
}

// The group's origin is the shoulder, and the shapes hang below it, so turning the group swings
// the whole arm about that joint. The upper arm is 0.72 long and centred at -0.36, which puts its
// top at 0 and its lower end at -0.72, where the hand overlaps it.
platform::SceneObject& buildArm(const char* name, platform::SceneObject& body, glm::vec3 shoulder,
                                Palette& palette) {
    platform::SceneObject& arm = makeGroup(name, &body, {shoulder});
    makeShape("UpperArm", PrimitiveType::Cube, &arm, {{0.0f, -0.36f, 0.0f}, {0.18f, 0.72f, 0.18f}}, kSuit,
              palette);
    makeShape("Hand", PrimitiveType::Sphere, &arm, {{0.0f, -0.78f, 0.0f}, glm::vec3(0.17f)}, kSkin, palette);
    return arm;
}

// `side` is -1 for left and 1 for right, and mirrors both the hip offset and the outward tilt of
// 10 degrees. The thigh, 0.92 long, therefore ends near x = 0.36, y = -0.91 on the right.
void buildLeg(const char* name, platform::SceneObject& body, float side, Palette& palette) {
    platform::SceneObject& leg =
        makeGroup(name, &body, {{0.2f * side, 0.0f, 0.0f}, glm::vec3(1.0f), {0, 0, 10.0f * side}});
    makeShape("Thigh", PrimitiveType::Cube, &leg, {{0.0f, -0.46f, 0.0f}, {0.22f, 0.92f, 0.22f}}, kSuit,
              palette);
}

// Kind 0 shoes, 1 shorts, 2 blouse, 3 underwear: three pieces each, all hidden until picked up.
std::vector<ObjectLink> buildPieces(int kind, platform::SceneObject& body, Palette& palette) {
    // Read with `kind` before the switch, so kind must be 0 to 3; the default case below serves
    // kind 3 and is no guard for other values.
    static constexpr const char* kNames[] = {"Ayakkabi", "Short", "Bluz", "Don"};
    std::vector<ObjectLink> pieces;
    for (int i = 0; i < kPiecesPerKind; ++i) {
        const glm::vec4 color{pieceColor(kind, i), 1.0f};
        const std::string name = std::string(kNames[kind]) + std::to_string(i);
        platform::SceneObject* piece = nullptr;
        switch (kind) {
        case 0: {
            // A pair of shoes is two boxes, so they share a group: one link then shows or hides
            // both.
            piece = &makeGroup(name, &body);
            for (float side : {-1.0f, 1.0f}) {
                // Placed at the end of the tilted leg from buildLeg and given the same 10 degrees;
                // a change to the leg's offset, length or tilt has to be carried over here.
                makeShape(side < 0 ? "Left" : "Right", PrimitiveType::Cube, piece,
                          {{0.365f * side, -0.95f, 0.06f}, {0.26f, 0.14f, 0.38f}, {0, 0, 10.0f * side}},
                          color, palette);
            }
            break;
        }
        case 1:
            piece = &makeShape(name, PrimitiveType::Cube, &body,
                               {{0.0f, -0.12f, 0.0f}, {0.78f, 0.38f, 0.42f}}, color, palette);
            break;
        case 2:
            // Wider and deeper than the torso, 0.78 by 0.42 against 0.7 by 0.36, so it encloses
            // the torso instead of sharing its faces.
            piece = &makeShape(name, PrimitiveType::Cube, &body, {{0.0f, 0.42f, 0.0f}, {0.78f, 0.74f, 0.42f}},
                               color, palette);
            break;
        default:
            // Slightly narrower and shallower than the shorts, 0.75 by 0.41 against 0.78 by 0.42,
            // so the sides of worn shorts cover it.
            piece = &makeShape(name, PrimitiveType::Cube, &body, {{0.0f, -0.02f, 0.0f}, {0.75f, 0.2f, 0.41f}},
                               color, palette);
            break;
        }
        piece->setActive(false);
        pieces.emplace_back(piece);
    }
    return pieces;
}

// At 45 particles a second living 0.45 seconds each, about 20 streaks are in the air at a time.
// The end colour has zero alpha, so they fade out instead of popping.
platform::ParticleSettings windSettings() {
    platform::ParticleSettings s;
    s.looping = true;
    s.emissionRate = 45.0f;
    s.lifetime = 0.45f;
    s.startSpeed = 16.0f;
    s.spreadAngle = 55.0f;
    s.startSize = 0.08f;
    s.startColor = {1.0f, 1.0f, 1.0f, 0.8f};
    s.endColor = {1.0f, 1.0f, 1.0f, 0.0f};
    s.gravity = glm::vec3(0.0f);
    return s;
}

// Emission alone sustains about 64 particles (40 a second for 1.6 seconds), and the burst of 60
// comes on top. One sent straight up at speed 7 against gravity 6 peaks after about 1.2 seconds,
// some 4 units high, and is falling again before it expires.
platform::ParticleSettings celebrationSettings() {
    platform::ParticleSettings s;
    s.looping = true;
    s.burstCount = 60;
    s.emissionRate = 40.0f;
    s.lifetime = 1.6f;
    s.startSpeed = 7.0f;
    s.spreadAngle = 35.0f;
    s.startSize = 0.15f;
    s.startColor = {1.0f, 0.85f, 0.2f, 1.0f};
    s.endColor = {1.0f, 0.3f, 0.7f, 0.2f};
    s.gravity = {0.0f, -6.0f, 0.0f};
    s.seed = 0x9E3779B9u;
    return s;
}

}  // namespace

// Indices outside the table give a mid grey instead of reading past its end; pieceColor(1, 2) is
// the orange of the third pair of shorts.
glm::vec3 pieceColor(int kind, int piece) {
    if (kind < 0 || kind >= 4 || piece < 0 || piece >= kPiecesPerKind) return glm::vec3(0.5f);
    return kPieceColors[static_cast<std::size_t>(kind)][static_cast<std::size_t>(piece)];
}

Skydiver buildSkydiver(glm::vec3 position, float fallSpeed, float driftSpeed, float steeringGain,
                       Palette& palette) {
    platform::SceneObject& root = makeGroup("Skydiver", nullptr, {position});
    root.setTag("Player");

    // [0] the character, modelled upright and facing +Z; the animation lays it down.
    platform::SceneObject& body = makeGroup("Player", &root, {glm::vec3(0.0f), glm::vec3(1.0f), kLying});
    makeShape("Torso", PrimitiveType::Cube, &body, {{0.0f, 0.4f, 0.0f}, {0.7f, 0.8f, 0.36f}}, kSuit, palette);
    makeShape("Head", PrimitiveType::Sphere, &body, {{0.0f, 1.05f, 0.0f}, glm::vec3(0.42f)}, kSkin, palette);
    makeShape("Helmet", PrimitiveType::Sphere, &body, {{0.0f, 1.1f, -0.03f}, {0.46f, 0.4f, 0.46f}}, kHelmet,
              palette);
    makeShape("Goggles", PrimitiveType::Cube, &body, {{0.0f, 1.06f, 0.19f}, {0.32f, 0.1f, 0.08f}}, kGoggles,
              palette);
    buildArm("ArmL", body, kArmLeft, palette);
    buildArm("ArmR", body, kArmRight, palette);
    buildLeg("LegL", body, -1.0f, palette);
    buildLeg("LegR", body, 1.0f, palette);
    std::array<std::vector<ObjectLink>, 4> pieces;
    for (int kind = 0; kind < 4; ++kind)
        pieces[static_cast<std::size_t>(kind)] = buildPieces(kind, body, palette);

    // [1] the parachute bag, shown once the "Bag" pickup is taken.
    platform::SceneObject& backpack =
        makeGroup("Backpack", &root, {glm::vec3(0.0f), glm::vec3(1.0f), kLying});
    makeShape("Pack", PrimitiveType::Cube, &backpack, {{0.0f, 0.45f, -0.3f}, {0.6f, 0.7f, 0.26f}}, kBackpack,
              palette);
    backpack.setActive(false);

    // [2] the canopy, packed on the back until the fall ends; its lines hang from the rig.
    platform::SceneObject& parachute = makeGroup("Parachute", &root);
    parachute.addComponent<platform::SkinnedMeshRenderer>(platform::parachuteCanopyMesh())
        .setSharedMaterial(palette.material(kCanopy));
    auto& opener = parachute.addComponent<CanopyOpener>();
    opener.packedPosition = {0.0f, 0.3f, 0.35f};
    opener.openPosition = {0.0f, 2.6f, 0.0f};
    // The start position is read back from the opener's field, so the packed pose is set in one
    // place.
    parachute.transform().setLocalPosition(opener.packedPosition);
    platform::SceneObject& rig =
        makeGroup("Rig", &parachute, {glm::vec3(0.0f), glm::vec3(1.0f), {-90.0f, 0, 0}});
    platform::SceneObject& lines = makeGroup("Lines", &rig);
    // Four lines run from the corners of a 2.8 unit square down to two close pairs at x = -0.4 and
    // 0.4. The rig's turn of -90 degrees about X makes their downward direction the parachute's
    // own +Z.
    for (float sx : {-1.0f, 1.0f}) {
        for (float sz : {-1.0f, 1.0f}) {
            makeBeam("Line", &lines, {1.4f * sx, 0.0f, 1.4f * sz}, {0.4f * sx, -1.85f, 0.08f * sz}, 0.03f,
                     kLines, palette);
        }
    }
    // Only the lines are switched off; the rig above them stays active, and it is the rig that the
    // controller is given.
    lines.setActive(false);

    // [3] wind streaks while falling, [4] the celebration at the landing.
    platform::SceneObject& wind = makeGroup("Wind", &root, {{0.0f, -1.5f, 0.0f}});
    wind.addComponent<platform::ParticleEffect>(windSettings(), 64);
    platform::SceneObject& celebration = makeGroup("Celebration", &root, {{0.0f, 0.5f, 0.0f}});
    celebration.addComponent<platform::ParticleEffect>(celebrationSettings(), 160);

    auto& animator = root.addComponent<platform::Animator>();
    addStates(animator);
    // The box is on the root, which no animation track turns: it stays flat, 0.8 high and 2.4
    // long, even when the body is brought upright.
    root.addComponent<platform::BoxCollider>(glm::vec3(2.0f, 2.0f * 0.4f, 2.4f)).setIsTrigger(true);

    auto& controller = root.addComponent<PlayerController>();
    controller.mouseSpeedX = steeringGain;
    controller.mouseSpeedY = steeringGain;
    controller.movementSpeedY = fallSpeed;
    controller.movementSpeedZ = driftSpeed;
    // The body is made first and the backpack second, which gives the backpack index 1. Another
    // child created before it would shift that index and make a "Bag" contact show the wrong
    // object.
    controller.paracIndex = kBackpackChild;
    controller.çantaIndex = 0;
    controller.parac = &parachute;
    controller.çanta = &rig;
    controller.ruzgarFx = &wind;
    controller.Player = &body;
    controller.particleSystem = &celebration;
    controller.anim = &animator;
    // The index into `pieces` is the kind used by buildPieces, so these four lines must follow its
    // order.
    controller.arrayAyakPlayer = std::move(pieces[0]);
    controller.arrayShortPlayer = std::move(pieces[1]);
    controller.arrayBluzPlayer = std::move(pieces[2]);
    controller.arrayDonPlayer = std::move(pieces[3]);
    return {&root, &controller};
}

}  // namespace skydive
