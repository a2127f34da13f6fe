/*
 * Steers the skydiver by turning a planned position into scripted finger movement, once a frame.
 * beforeFrame rebuilds the object lists after a scene load, asks plan for a target in X and Z,
 * cuts the way there to one frame's step and converts it to pixels for drag. plan changes nothing;
 * drag and lift share the finger's position and pressed state. beforeFrame has to run ahead of the
 * engine's step, so that the queued events reach that frame.
 */
#include "game/autopilot.hpp"

#include <algorithm>
#include <cmath>

#include "platform/app/screen.hpp"
#include "platform/engine/engine.hpp"
#include "platform/input/input.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/time/time.hpp"

namespace skydive {
namespace {

constexpr const char* kWantedTags[] = {"Ayakkabi", "Short", "Bluz", "Don", "Bag"};
// Closest approach that still misses an enemy: the two boxes' half sizes and a margin.
constexpr float kEnemyClearX = 2.7f;
constexpr float kEnemyClearZ = 2.9f;
// Larger than kEnemyClearX by 0.7, so clampX can pull a dodge back by that much and the side still
// counts as clear.
constexpr float kDodge = 3.4f;  // how far to the side of an enemy to pass it

bool wanted(const platform::SceneObject& object) {
    for (const char* tag : kWantedTags) {
        if (object.compareTag(tag)) return true;
    }
    return false;
}

glm::vec2 screenCentre() {
    return {static_cast<float>(platform::Screen::width()) * 0.5f,
            static_cast<float>(platform::Screen::height()) * 0.4f};
}

}  // namespace

Autopilot::Autopilot() {
    _wanted.reserve(64);
    _enemies.reserve(64);
}

// Runs when the load count changes, so objects that appear later in a level stay out of the lists.
// Those that vanish are caught in plan through their links.
void Autopilot::rescan() {
    _player = nullptr;
    _wanted.clear();
    _enemies.clear();
    for (const auto& object : platform::Engine::current().world().objects()) {
        if (object->isDestroying()) continue;
        if (auto* player = object->getComponent<PlayerController>()) _player = player;
        if (wanted(*object)) _wanted.emplace_back(object.get());
        if (object->compareTag("Enemy")) _enemies.emplace_back(object.get());
    }
}

// Returns where the skydiver should be now for the drift to bring it to the meeting. With no
// pickup in reach that is the middle in X and the present Z; y is passed through.
glm::vec3 Autopilot::plan(const PlayerController& player, glm::vec3 position) const {
    const float fall = player.movementSpeedY;
    const float drift = player.movementSpeedZ;
    const glm::vec3 centre = player.currentPos;
    auto arrival = [&](float y) { return fall > 0.0f ? (position.y - y) / fall : 0.0f; };
    auto clampX = [&](float x) {
        // std::clamp needs its lower bound not above its upper, so the two X limits must add up to
        // at least 0.6.
        return std::clamp(x, centre.x - player.xLimitMin + 0.3f, centre.x + player.xLimitMax - 0.3f);
    };

    // The soonest reachable pickup below; z is planned as it will be at the meeting,
    // less the drift that will carry the skydiver there anyway.
    glm::vec3 goal{centre.x, position.y, position.z};
    float soonest = kLookAhead;
    for (const ObjectLink& link : _wanted) {
        const platform::SceneObject* item = link.get();
        if (!item || item->isDestroying()) continue;
        const glm::vec3 at = item->transform().position();
        const float below = position.y - at.y;
        // soonest shrinks with each accepted item, so the nearest one below wins whatever the list
        // order.
        if (below < -0.5f || below > soonest) continue;
        const float t = arrival(at.y);
        const float windowZ = centre.z + drift * t;
        if (at.z < windowZ - player.zLimitMin || at.z > windowZ + player.zLimitMax) continue;
        if (at.x < centre.x - player.xLimitMin || at.x > centre.x + player.xLimitMax) continue;
        soonest = below;
        // With fall 10 and drift 5, an item 20 below at z 12 is met after 2 seconds; the drift
        // adds 10 by then, so the goal is z 2.
        goal = {at.x, position.y, at.z - drift * t};
    }

    // Enemies on the way to the goal: pass them on the side nearer the goal.
    for (const ObjectLink& link : _enemies) {
        const platform::SceneObject* enemy = link.get();
        if (!enemy || enemy->isDestroying()) continue;
        const glm::vec3 at = enemy->transform().position();
        const float below = position.y - at.y;
        // Looks 8 units past the chosen pickup but at most 40 down: a pickup 10 below gives 18, no
        // pickup gives 40.
        if (below < -1.0f || below > std::min(soonest + 8.0f, 40.0f)) continue;
        const float t = arrival(at.y);
        const float zThen = goal.z + drift * t;
        if (std::fabs(goal.x - at.x) >= kEnemyClearX || std::fabs(zThen - at.z) >= kEnemyClearZ) continue;
        // For an enemy at x 1 and a goal at x 2 the sides are -2.4 and 4.4, and the right is
        // nearer the goal. Clamped to 3 it would be 2 from the enemy, too close, and the left
        // would be taken.
        const float left = clampX(at.x - kDodge);
        const float right = clampX(at.x + kDodge);
        const bool leftClear = std::fabs(left - at.x) >= kEnemyClearX;
        const bool rightClear = std::fabs(right - at.x) >= kEnemyClearX;
        if (leftClear && (!rightClear || std::fabs(left - goal.x) <= std::fabs(right - goal.x))) {
            goal.x = left;
        } else if (rightClear) {
            goal.x = right;
        } else {
            // With both sides blocked it passes before or behind instead, 2.9 from the enemy in Z
            // at the moment they are level.
            goal.z = at.z - drift * t + (goal.z + drift * t < at.z ? -kEnemyClearZ : kEnemyClearZ);
        }
    }
    return goal;
}

void Autopilot::beforeFrame() {
    platform::Engine& engine = platform::Engine::current();
    if (engine.scenes().loadsCompleted() != _scannedLoads) {
        _scannedLoads = engine.scenes().loadsCompleted();
        lift();
        rescan();
    }
    const PlayerController* player = _player.get();
    if (!player || player->isGround) {
        lift();
        return;
    }
    if (_recentre) {  // the finger reached the screen's edge and was lifted last frame
        _recentre = false;
        return;
    }
    const glm::vec3 position = player->transform().position();
    const glm::vec3 goal = plan(*player, position);
    glm::vec2 step{goal.x - position.x, goal.z - position.z};
    const float length = glm::length(step);
    if (length < 0.05f) return;
    // Shortens the step but keeps its direction: (3, 4) has length 5 and becomes (0.21, 0.28).
    if (length > kMaxStepPerFrame) step *= kMaxStepPerFrame / length;

    // The skydiver moves axis * dt * gain; the axis is pixels * sensitivity.
    const float dt = platform::Time::deltaTime();
    const float sensitivity = platform::Input::mouseSensitivity();
    if (dt <= 0.0f || sensitivity <= 0.0f || player->mouseSpeedX <= 0.0f || player->mouseSpeedY <= 0.0f)
        return;
    // A step of 0.35 with dt 0.02, speed 5 and sensitivity 0.1 needs 35 pixels. The test above
    // keeps these divisors positive.
    drag({step.x / (dt * player->mouseSpeedX * sensitivity),
          step.y / (dt * player->mouseSpeedY * sensitivity)});
}

void Autopilot::drag(glm::vec2 pixels) {
    platform::ScriptedInput& input = platform::Input::scripted();
    if (!_pressed) {
        _finger = screenCentre();
        input.press(_finger);
        _pressed = true;
    }
    const glm::vec2 next = _finger + pixels;
    const float margin = 40.0f;
    if (next.x < margin || next.y < margin ||
        next.x > static_cast<float>(platform::Screen::width()) - margin ||
        next.y > static_cast<float>(platform::Screen::height()) - margin) {
        // The move that would cross the margin is dropped. The next frame sends nothing, which
        // keeps the release apart from the new press at the centre.
        lift();
        _recentre = true;
        return;
    }
    _finger = next;
    input.move(_finger);
}

void Autopilot::lift() {
    // Callers lift without knowing whether the finger is down; this test keeps a release from
    // going out without a press.
    if (!_pressed) return;
    platform::Input::scripted().release(_finger);
    _pressed = false;
}

}  // namespace skydive
