#include "toolkit/ui_tween/ui_swinger.hpp"

#include <glm/vec2.hpp>

#include "platform/scene/scene_object.hpp"
#include "toolkit/interpolation/interpolation.hpp"
#include "toolkit/ui_tween/screen_units.hpp"

namespace toolkit {

void UISwinger::makeMove(float toX, float toY, float duration, std::int32_t parameter,
                         const InterpolationMain& interpolation) {
    // `this` alone fits std::function's inline storage; a leg never outlives its swinger (see
    // onDestroy).
    _leg = &UIMover::startMoveNonScaled(
        sceneObject(), toX, toY, duration,
        [this](platform::SceneObject& object, std::int32_t parameter) { onAfterMove(object, parameter); },
        parameter, interpolation);
}

void UISwinger::swing(float shakeX, float shakeY, float duration) {
    // Swinging again restarts: a leg still running would call back as well and drive the legs
    // twice as fast.
    haltLeg();
    this->shakeX = screen_units::across(shakeX);
    this->shakeY = screen_units::down(shakeY);
    this->duration = duration;
    direction = 1;
    nextState = 1;
    const glm::vec2 start(transform().position());
    startX = start.x;
    startY = start.y;
    makeMove(startX + this->shakeX, startY + this->shakeY, duration, 0, Interpolation::sineOut);
}

void UISwinger::onAfterMove(platform::SceneObject& /*object*/, std::int32_t parameter) {
    if (isDestroying()) return;
    if (nextState == -1 || nextState == 1) direction = -direction;
    nextState += direction;
    const float half = duration * 0.5f;
    switch (nextState) {
    case 1:
        makeMove(startX + shakeX, startY + shakeY, half, parameter, Interpolation::sineOut);
        break;
    case 0:
        makeMove(startX, startY, half, parameter, Interpolation::sineIn);
        break;
    default:
        makeMove(startX - shakeX, startY - shakeY, half, parameter, Interpolation::sineOut);
        break;
    }
}

UISwinger& UISwinger::swing(platform::SceneObject& object, float shakeX, float shakeY, float duration) {
    UISwinger& swinger = object.addComponent<UISwinger>();
    swinger.swing(shakeX, shakeY, duration);
    return swinger;
}

void UISwinger::haltLeg() {
    if (UIMover* leg = _leg.get()) {
        leg->deletageAction = nullptr;
        leg->stopMove();
    }
}

void UISwinger::onDestroy() {
    // However the swinger goes, its leg must not call back into it afterwards.
    haltLeg();
}

}  // namespace toolkit
