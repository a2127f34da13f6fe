#include "toolkit/tween/swing_scaler.hpp"

#include <utility>

#include "platform/scene/scene_object.hpp"
#include "toolkit/interpolation/interpolation.hpp"

namespace toolkit {

void SwingScaler::startLeg(float scale, const InterpolationMain& interpolation) {
    // `this` alone fits std::function's inline storage, so a leg allocates no closure; a leg
    // never outlives its swing scaler (see onDestroy).
    uiScaler = &Scaler::startScale(
        sceneObject(), scale, scale, scale, duration * 0.5f,
        [this](platform::SceneObject& object, std::int32_t parameter) { onAfterScale(object, parameter); }, 0,
        interpolation);
}

void SwingScaler::swing(float minScale, float maxScale, float duration) {
    // Swinging again restarts: a leg still running would call back too and drive the legs
    // twice as fast.
    haltLeg();
    this->minScale = minScale;
    this->maxScale = maxScale;
    this->duration = duration;
    direction = 1;
    nextState = 1;
    startLeg(maxScale, Interpolation::sineOut);
}

void SwingScaler::onAfterScale(platform::SceneObject& /*object*/, std::int32_t /*parameter*/) {
    if (isDestroying()) return;
    if (nextState == -1 || nextState == 1) direction = -direction;
    nextState += direction;
    switch (nextState) {
    case 1:
        startLeg(maxScale, Interpolation::sineOut);
        break;
    case 0:
        startLeg((maxScale + minScale) * 0.5f, Interpolation::sineIn);
        break;
    default:
        startLeg(minScale, Interpolation::sineOut);
        if (once) {
            onOnceFinished();
            stop();
        }
        break;
    }
}

SwingScaler& SwingScaler::swing(platform::SceneObject& object, float minScale, float maxScale,
                                float duration) {
    SwingScaler& swinger = object.addComponent<SwingScaler>();
    swinger.swing(minScale, maxScale, duration);
    return swinger;
}

SwingScaler& SwingScaler::swingOnce(platform::SceneObject& object, float scaleDiff, float duration,
                                    Callback onFinish) {
    SwingScaler& swinger = swing(object, 1.0f - scaleDiff, 1.0f + scaleDiff, duration);
    swinger.once = true;
    swinger.onOnceFinished = std::move(onFinish);
    return swinger;
}

void SwingScaler::haltLeg() {
    if (Scaler* leg = uiScaler.get()) {
        leg->delegateAction = nullptr;
        leg->stopScale();
    }
}

void SwingScaler::stop() {
    haltLeg();
    platform::SceneObject::destroy(*this);
}

void SwingScaler::stop(float scale) {
    stop();
    transform().setLocalScale({scale, scale, scale});
}

void SwingScaler::stop(platform::SceneObject& object, float scale) {
    if (SwingScaler* swinger = object.getComponent<SwingScaler>()) swinger->stop(scale);
}

void SwingScaler::onDestroy() {
    // However the swing scaler goes, its leg must not call back into it afterwards.
    haltLeg();
}

}  // namespace toolkit
