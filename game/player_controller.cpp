/*
 * Drives the skydiver through a level: a steady fall steered with the mouse, then a glide to a
 * landing point, then the change to the next level. Trigger contacts and the per-frame update meet
 * in shared state: items raise `counter` and enemies lower it, and the ground contact sets
 * `isGround` and turns the count into one of four flags that the glide reads. start() has to run
 * first, as it sets the steering limits and the landing positions. Reaching the end ground records
 * the win and starts a timer that stores and loads the next level.
 */
#include "game/player_controller.hpp"

#include <algorithm>
#include <charconv>
#include <string>

#include "game/level_flow.hpp"
#include "game/progress/level_progress.hpp"
#include "game/progress_calls.hpp"
#include "game/visibility.hpp"
#include "platform/input/input.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/render/animator.hpp"
#include "platform/render/skinned_mesh_renderer.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/time/time.hpp"
#include "toolkit/timer/timer.hpp"
#include "toolkit/tween/rotater.hpp"

namespace skydive {
namespace {

// The swing reverses on the angle read back from the transform, not on a running total, so these
// limits are tied to how the prop is placed in the scene.
constexpr float kSwingHigh = 230.0f;  // degrees of world Z where the swing turns back
constexpr float kSwingLow = 130.0f;

// The level's item names are decimal indices; anything else (or an index the
// array has no piece for) is no index.
bool parseIndex(std::string_view name, std::size_t count, std::size_t& index) {
    int value = 0;
    const char* first = name.data();
    const char* last = name.data() + name.size();
    // from_chars takes a minus sign but no plus, so "+2" needs the plus skipped by hand.
    if (first != last && *first == '+') ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    // `end != last` refuses trailing text such as "2a", and a number too large for int arrives as
    // an error. With four pieces "3" is accepted and "4" is not.
    if (error != std::errc() || end != last || first == last || value < 0) return false;
    if (static_cast<std::size_t>(value) >= count) return false;
    index = static_cast<std::size_t>(value);
    return true;
}

// Returns `to` itself once it is within reach, so a glide ends exactly on its point without
// overshooting. From 10 units away a maxStep of 4 covers 4 units; from 3 away it arrives. The zero
// test keeps the division from ever seeing a zero length.
glm::vec3 moveTowards(glm::vec3 from, glm::vec3 to, float maxStep) {
    const glm::vec3 delta = to - from;
    const float distance = glm::length(delta);
    if (distance <= maxStep || distance == 0.0f) return to;
    return from + delta / distance * maxStep;
}

// A marker that is not linked leaves the point at the value it already had.
glm::vec3 positionOf(const ObjectLink& marker, glm::vec3 fallback) {
    platform::SceneObject* object = marker.get();
    return object ? object->transform().position() : fallback;
}

}  // namespace

// Counts outside 0 to 8 lead nowhere. An enemy takes 2, so a count of 1 can drop to -1, which
// gives None just as 9 does; MissedLanding then replays the level.
LandingPoint landingPointFor(std::int32_t counter) {
    if (counter >= 0 && counter <= 2) return LandingPoint::A;
    if (counter >= 3 && counter <= 4) return LandingPoint::B;
    if (counter >= 5 && counter <= 6) return LandingPoint::C;
    if (counter >= 7 && counter <= 8) return LandingPoint::D;
    return LandingPoint::None;
}

// Units per second, multiplied by the frame time in glide(). The return after the switch covers
// None.
float glideSpeed(LandingPoint point) {
    switch (point) {
    case LandingPoint::A:
        return 50.0f;
    case LandingPoint::B:
        return 40.0f;
    case LandingPoint::C:
        return 40.0f;
    case LandingPoint::D:
        return 50.0f;
    case LandingPoint::None:
        break;
    }
    return 0.0f;
}

void PlayerController::start() {
    startLevelProgress();
    // The centre of the steering window. fall() moves its z along with the skydiver, while its x
    // stays at the starting value.
    currentPos = transform().position();
    // Distances from the centre, not coordinates: with the centre at z 100 the skydiver can be
    // steered between 95 and 110, and 5 units to either side in x.
    xLimitMax = 5.0f;
    xLimitMin = 5.0f;
    zLimitMax = 10.0f;
    zLimitMin = 5.0f;
    play("SkyDive_Flying");
    // Read once: a marker that moves later does not move the landing point.
    PointA = positionOf(PositionA, PointA);
    PointB = positionOf(PositionB, PointB);
    PointC = positionOf(PositionC, PointC);
    PointD = positionOf(PositionD, PointD);
    setShown(ruzgarFx.get(), true);
    setShown(particleSystem.get(), false);
}

// The fall comes before steering, so the clamp works with this frame's window centre. glide() runs
// in every state but moves nothing until a landing flag is set.
void PlayerController::update() {
    const float dt = platform::Time::deltaTime();
    spinAndSwingProps();
    if (!isGround) fall(dt);
    if (!isGround && platform::Input::getMouseButton(0)) steer(dt);
    if (isGround) setShown(ruzgarFx.get(), false);
    glide(dt);
}

void PlayerController::spinAndSwingProps() {
    // Per frame, not per second: the props turn faster at higher frame rates.
    if (platform::SceneObject* prop = pervane.get()) prop->transform().rotate({0.0f, 0.0f, kPropSpinDegrees});
    if (platform::SceneObject* prop = cubuk.get()) prop->transform().rotate({0.0f, 0.0f, kPropSpinDegrees});
    platform::SceneObject* axe = balta.get();
    if (!axe) return;
    platform::Transform& t = axe->transform();
    if (isRight) {
        t.rotate({0.0f, 0.0f, kPropSwingDegrees});
        if (t.eulerAngles().z >= kSwingHigh) isRight = false;
    }
    // A second test rather than an else: on the frame that reaches the high limit the flag has
    // just been cleared, so the prop also takes its first step back at once.
    if (!isRight) {
        t.rotate({0.0f, 0.0f, -kPropSwingDegrees});
        if (t.eulerAngles().z <= kSwingLow) isRight = true;
    }
}

void PlayerController::fall(float dt) {
    // World space, so the skydiver's own rotation cannot bend the path of the fall. The window
    // centre below has to advance by the same z step, or the clamp in steer() would drag the
    // skydiver back.
    transform().translate({0.0f, -movementSpeedY * dt, movementSpeedZ * dt}, platform::Space::World);
    currentPos.z += movementSpeedZ * dt;
}

void PlayerController::steer(float dt) {
    mouseX = platform::Input::getAxis("Mouse X");
    mouseY = platform::Input::getAxis("Mouse Y");
    // Taken afresh from the transform on each call, so the drag adds to where the skydiver is now
    // and not to an older steered position.
    characterPosition = transform().position();
    characterPosition.x += mouseX * dt * mouseSpeedX;
    characterPosition.z += mouseY * dt * mouseSpeedY;
    characterPosition.z = std::clamp(characterPosition.z, currentPos.z - zLimitMin, currentPos.z + zLimitMax);
    characterPosition.x = std::clamp(characterPosition.x, currentPos.x - xLimitMin, currentPos.x + xLimitMax);
    const glm::vec3 now = transform().position();
    // Only x and z are steered; the height stays as fall() left it.
    transform().setPosition({characterPosition.x, now.y, characterPosition.z});
}

void PlayerController::glide(float dt) {
    glm::vec3 position = transform().position();
    const glm::vec3 before = position;
    // At 50 units per second a frame of 0.02 s moves the skydiver 1 unit towards point A.
    if (Anoktasi) position = moveTowards(position, PointA, dt * glideSpeed(LandingPoint::A));
    if (Bnoktasi) position = moveTowards(position, PointB, dt * glideSpeed(LandingPoint::B));
    if (Cnoktasi) position = moveTowards(position, PointC, dt * glideSpeed(LandingPoint::C));
    if (Dnoktasi) position = moveTowards(position, PointD, dt * glideSpeed(LandingPoint::D));
    // Written only on a real change, so the transform is left alone while falling and after
    // arrival.
    if (position != before) transform().setPosition(position);
}

void PlayerController::onTriggerEnter(platform::Collider& other) {
    // The first matching tag decides, and an object with none of these tags is ignored. The four
    // clothing tags share onItem() and differ only in which pieces they switch and which field
    // remembers the index.
    platform::SceneObject& object = other.sceneObject();
    if (object.compareTag("Bag")) {
        onBag(object);
    } else if (object.compareTag("Enemy")) {
        onEnemy(object);
    } else if (object.compareTag("Ground")) {
        onGround();
    } else if (object.compareTag("Ayakkabi")) {
        onItem(object, arrayAyakPlayer, ayakname);
    } else if (object.compareTag("Short")) {
        onItem(object, arrayShortPlayer, shortname);
    } else if (object.compareTag("Bluz")) {
        onItem(object, arrayBluzPlayer, bluzname);
    } else if (object.compareTag("Don")) {
        onItem(object, arrayDonPlayer, donname);
    } else if (object.compareTag("EndGround")) {
        onEndGround();
    }
}

void PlayerController::onBag(platform::SceneObject& bag) {
    // The bag goes away even when there is no child at this index. It does not change `counter`.
    if (platform::Transform* child = transform().child(paracIndex)) setShown(&child->sceneObject(), true);
    platform::SceneObject::destroy(bag);
}

void PlayerController::onEnemy(platform::SceneObject& enemy) {
    play("SkyDive_Flyingtofloat 0");
    if (auto* body = enemy.getComponent<platform::Rigidbody>()) {
        body->addForce(transform().forward() * kEnemyForce);
        body->setUseGravity(true);
    }
    // Taken off whether or not the enemy has a body to push, and it may go below 0.
    counter -= 2;
    // A second contact with the same enemy starts a second timer: destroy only what is still there.
    toolkit::Timer::startTimer(sceneObject(), kEnemyLifetime, 0.0f, [target = ObjectLink(&enemy)] {
        if (platform::SceneObject* alive = target.get()) platform::SceneObject::destroy(*alive);
    });
}

void PlayerController::onGround() {
    // Ends the fall and steering from the next update on, and hides the wind effect there.
    isGround = true;
    platform::SceneObject* bag = çanta.get();
    if (bag) {
        if (platform::Transform* child = bag->transform().child(çantaIndex))
            setShown(&child->sceneObject(), true);
    }
    // Advances even without a bag object or a matching child, so a further ground contact would
    // show the next child.
    ++çantaIndex;
    if (bag) bag->transform().rotate({90.0f, 0.0f, 0.0f});
    play("SkyDive_Flyingtofloat");
    if (platform::SceneObject* chute = parac.get()) {
        // The renderer may sit on the chute itself or on a child of it.
        auto* mesh = chute->getComponent<platform::SkinnedMeshRenderer>();
        if (!mesh) mesh = chute->getComponentInChildren<platform::SkinnedMeshRenderer>(true);
        // The frame's scaled delta: contacts arrive inside a fixed step, whose delta is the step's.
        const float t =
            std::clamp(platform::Time::unscaledDeltaTime() * platform::Time::timeScale(), 0.0f, 1.0f);
        if (mesh) mesh->setBlendShapeWeight(0, 100.0f * t);
    }
    play("SkyDive_FloatIdle");
    // The landing point is chosen from the count at the moment of contact. None leaves the four
    // flags as they are; if none is set, glide() keeps the skydiver where the fall stopped.
    switch (landingPointFor(counter)) {
    case LandingPoint::A:
        Anoktasi = true;
        break;
    case LandingPoint::B:
        Bnoktasi = true;
        break;
    case LandingPoint::C:
        Cnoktasi = true;
        break;
    case LandingPoint::D:
        Dnoktasi = true;
        break;
    case LandingPoint::None:
        break;
    }
}

void PlayerController::onItem(platform::SceneObject& item, std::vector<ObjectLink>& pieces,
                              std::int32_t& shownIndex) {
    // The name is still read below, so this relies on destroy() not freeing the object at once.
    platform::SceneObject::destroy(item);
    counter += 1;
    // An item whose name is no index into its array still counts; the clothes stay as they are.
    std::size_t index = 0;
    if (!parseIndex(item.name(), pieces.size(), index)) return;
    shownIndex = static_cast<std::int32_t>(index);
    // Everything is hidden before one piece is shown, so a new item replaces the earlier one of
    // its kind instead of adding to it.
    for (const ObjectLink& piece : pieces) setShown(piece.get(), false);
    setShown(pieces[index].get(), true);
}

void PlayerController::onEndGround() {
    if (platform::SceneObject* model = Player.get()) {
        toolkit::Rotater::rotate(*model, 0.0f, 180.0f, 0.0f, 1.0f, [] {});
    }
    play("SkyDive_Dance");
    setShown(particleSystem.get(), true);
    setShown(parac.get(), false);
    // The level does not change at once: this starts a timer, and the dance and particles play
    // while it runs.
    NextLevel();
}

void PlayerController::NextLevel() {
    // The key stays in the preference store, so the first completion is reported once per store
    // and not once per run.
    if (!platform::Prefs::hasKey(kFirstLevelCompletedKey)) {
        platform::Prefs::setInt(kFirstLevelCompletedKey, 1);
        reportFirstLevelCompleted();
    }
    stopLevelProgress(1);
    // Raised now and not in the timer: a replay already scheduled by MissedLanding compares this
    // count and gives way, even during the delay.
    ++levelRecord().completed;
    toolkit::Timer::startTimer(sceneObject(), kNextLevelDelay, 0.0f, [] {
        const int current = platform::Prefs::getInt(kCurrentLevelKey, 0);
        // Level 2 leads to 3, and 3 wraps to 1; a missing value reads as 0 and leads to 1. A
        // stored value above the last level keeps growing here, and loadLevel() sets it back to
        // the first level.
        platform::Prefs::setInt(kCurrentLevelKey, current == kLevelCount ? kFirstLevel : current + 1);
        advanceLevelNumber(current);  // the player's count goes on past the wrap
        loadLevel(platform::Prefs::getInt(kCurrentLevelKey, 0));
    });
}

// Without a linked animator the request is dropped, so callers need no check of their own.
void PlayerController::play(std::string_view state) {
    if (platform::Animator* animator = anim.get()) animator->play(state);
}

}  // namespace skydive
