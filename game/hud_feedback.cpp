/*
 * Turns changes in the player's counter into short effects on the HUD, the screen and the camera.
 * Each update compares the counter with the last one seen, starts the matching effect through
 * pickup() or hit(), then advances three separate countdowns for the pop up, the flash and the
 * panel's pulse. The effects are started before the countdowns run, so they already show in the
 * frame of the change.
 */
#include "game/hud_feedback.hpp"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>

#include "game/camera_shake.hpp"
#include "game/player_controller.hpp"
#include "platform/render/particle_effect.hpp"
#include "platform/scene/scene_object.hpp"
#include "platform/time/time.hpp"
#include "platform/ui/canvas_group.hpp"
#include "platform/ui/image.hpp"

namespace skydive {
namespace {

void setAlpha(platform::SceneObject* object, float alpha) {
    if (!object) return;
    if (auto* group = object->getComponent<platform::CanvasGroup>()) group->alpha = alpha;
}

}  // namespace

void HudFeedback::start() {
    if (const PlayerController* diver = player.get()) _lastCounter = diver->counter;
    setAlpha(plusOne.get(), 0.0f);
    setAlpha(minusTwo.get(), 0.0f);
    if (platform::Image* f = flash.get()) f->color.w = 0.0f;
}

void HudFeedback::pickup() {
    pop(plusOne.get(), minusTwo.get());
    if (platform::ParticleEffect* sparks = burst.get()) sparks->play();
}

void HudFeedback::hit() {
    pop(minusTwo.get(), plusOne.get());
    _flash = kFlashSeconds;
    if (CameraShake* s = shake.get()) s->kick();
}

void HudFeedback::stop() {
    _stopped = true;
    _pop = 0.0f;
    setAlpha(plusOne.get(), 0.0f);
    setAlpha(minusTwo.get(), 0.0f);
}

void HudFeedback::pop(platform::SceneObject* shown, platform::SceneObject* hidden) {
    // After stop() no pop up or pulse starts again, though update() keeps following the counter.
    if (_stopped) return;
    setAlpha(hidden, 0.0f);
    _popping = shown;
    _pop = kPopSeconds;
    _pulse = kPulseSeconds;
}

void HudFeedback::update() {
    if (const PlayerController* diver = player.get()) {
        // The minimum value means no count has been seen yet, so the first one is adopted without
        // an effect.
        if (_lastCounter != std::numeric_limits<std::int32_t>::min() && diver->counter != _lastCounter) {
            if (diver->counter > _lastCounter) {
                pickup();
            } else {
                hit();
            }
        }
        _lastCounter = diver->counter;
    }
    const float dt = platform::Time::deltaTime();

    if (_pop > 0.0f) {
        _pop = std::max(0.0f, _pop - dt);
        // With 0.15 s of 0.9 left, t is about 0.83 and the alpha 0.5.
        const float t = 1.0f - _pop / kPopSeconds;  // 0 .. 1
        // In at once, held, then gone over the last third.
        setAlpha(_popping.get(), std::clamp(3.0f * (1.0f - t), 0.0f, 1.0f));
        if (platform::SceneObject* p = _popping.get()) {
            // Growth ends at t = 1/6, the first 0.15 s; halfway there the scale is 1.15.
            const float grow =
                1.0f + kPopGrowth * std::max(0.0f, 1.0f - 6.0f * t);  // a quick pop, then still
            p->transform().setLocalScale(glm::vec3(grow, grow, 1.0f));
        }
    }
    if (_flash > 0.0f) {
        _flash = std::max(0.0f, _flash - dt);
        if (platform::Image* f = flash.get()) f->color.w = kFlashAlpha * (_flash / kFlashSeconds);
    }
    if (_pulse > 0.0f) {
        _pulse = std::max(0.0f, _pulse - dt);
        // Half a sine wave: 1.12 at the middle, and back to 1 when the clamped countdown reaches
        // zero.
        const float s = 1.0f + kPulseGrowth * std::sin(glm::pi<float>() * (1.0f - _pulse / kPulseSeconds));
        if (platform::SceneObject* p = countPanel.get()) p->transform().setLocalScale(glm::vec3(s, s, 1.0f));
    }
}

}  // namespace skydive
