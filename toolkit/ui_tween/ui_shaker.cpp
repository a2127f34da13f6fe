/*
 * Runs a shake as a chain of UIMover legs in which each arrival starts the next. The member shake
 * fixes the amplitude and the home position and starts a half leg; onAfterMove then alternates
 * sides, steered by times and direction, until the leg home takes delegateAction as its callback.
 * _leg holds the latest leg, so a restart or destruction can cut the chain.
 */
#include "toolkit/ui_tween/ui_shaker.hpp"

#include <utility>

#include <glm/vec2.hpp>

#include "platform/scene/scene_object.hpp"
#include "toolkit/ui_tween/screen_units.hpp"

namespace toolkit {

void UIShaker::shake(float shakeX, float shakeY, float duration, std::int32_t times) {
    // Shaking again restarts: a leg still running would call back as well.
    haltLeg();
    this->shakeX = screen_units::across(shakeX);
    this->shakeY = screen_units::down(shakeY);
    this->duration = duration;
    this->times = times;
    direction = 1;
    // Every later target is computed from this one reading, so the legs do not drift.
    const glm::vec2 start(transform().position());
    startX = start.x;
    startY = start.y;
    if (times < 1) return;
    makeMove(startX - this->shakeX, startY - this->shakeY, duration * 0.5f);
}

void UIShaker::makeMove(float toX, float toY, float duration) {
    // `this` alone fits std::function's inline storage; a leg never outlives its shaker (see
    // onDestroy).
    _leg = &UIMover::startMoveNonScaled(
        sceneObject(), toX, toY, duration,
        [this](platform::SceneObject& object, std::int32_t parameter) { onAfterMove(object, parameter); },
        parameter, *interpolation);
}

void UIShaker::onAfterMove(platform::SceneObject& object, std::int32_t parameter) {
    if (isDestroying()) return;
    // With times = 3 and a duration of 1 s the legs are -amplitude (0.5 s), +amplitude (1 s),
    // -amplitude (1 s) and home (0.5 s), 3 s in all.
    const std::int32_t before = times--;
    if (before == 1) {
        _leg = &UIMover::startMoveNonScaled(object, startX, startY, duration * 0.5f, delegateAction,
                                            parameter, *interpolation);
        return;
    }
    makeMove(startX + shakeX * static_cast<float>(direction), startY + shakeY * static_cast<float>(direction),
             duration);
    direction = -direction;
}

UIShaker& UIShaker::shake(platform::SceneObject& object, float shakeX, float shakeY, float duration,
                          std::int32_t times, ParameterCallback action, std::int32_t parameter) {
    return shake(object, shakeX, shakeY, duration, times, std::move(action), parameter,
                 Interpolation::linear);
}

UIShaker& UIShaker::shake(platform::SceneObject& object, float shakeX, float shakeY, float duration,
                          std::int32_t times, ParameterCallback action, std::int32_t parameter,
                          const InterpolationMain& interpolation) {
    UIShaker& shaker = object.addComponent<UIShaker>();
    // These come before shake because its first leg already reads parameter and interpolation.
    // Only the curve's address is kept, so the curve must outlive the shaker.
    shaker.delegateAction = std::move(action);
    shaker.parameter = parameter;
    shaker.interpolation = &interpolation;
    shaker.shake(shakeX, shakeY, duration, times);
    return shaker;
}

void UIShaker::haltLeg() {
    if (UIMover* leg = _leg.get()) {
        // Cleared first, so that stopping the leg cannot start another one through onAfterMove.
        leg->deletageAction = nullptr;
        leg->stopMove();
    }
}

void UIShaker::onDestroy() {
    // However the shaker goes, its legs must not call back into it afterwards.
    haltLeg();
}

}  // namespace toolkit
