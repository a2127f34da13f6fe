#pragma once
// Keeps a scene object pulsing between two uniform scales: legs of half the duration each,
// max -> middle -> min -> middle -> max ..., easing out into the extremes (sineOut) and in out
// of them (sineIn). Each leg is a Scaler of its own. swingOnce makes one pulse and stops at 1.

#include <cstdint>

#include "platform/core/object_ref.hpp"
#include "platform/scene/component.hpp"
#include "toolkit/callbacks.hpp"
#include "toolkit/tween/scaler.hpp"

namespace platform {
class SceneObject;
}

namespace toolkit {

class SwingScaler : public platform::Component {
public:
    float minScale = 0.0f, maxScale = 0.0f;
    float duration = 0.0f;                 // seconds; each leg takes half of it
    std::int32_t direction = 1;            // +1 or -1: the way nextState moves
    std::int32_t nextState = 0;            // leg running: 1 toward max, 0 toward the middle, -1 toward min
    platform::ObjectRef<Scaler> uiScaler;  // the current leg
    bool once = false;
    Callback onOnceFinished;

    // Stores the values and starts the first leg, toward maxScale.
    void swing(float minScale, float maxScale, float duration);
    // A leg has arrived: starts the next one.
    void onAfterScale(platform::SceneObject& object, std::int32_t parameter);

    static SwingScaler& swing(platform::SceneObject& object, float minScale, float maxScale, float duration);
    // One pulse: up to 1 + scaleDiff, back to 1, then onFinish.
    static SwingScaler& swingOnce(platform::SceneObject& object, float scaleDiff, float duration,
                                  Callback onFinish = {});

    // Halts the current leg and removes the swing scaler; the scale stays where it is.
    void stop();
    // As stop(), then sets the uniform local scale.
    void stop(float scale);
    // stop(scale) on the object's swing scaler, if it has one.
    static void stop(platform::SceneObject& object, float scale);

protected:
    void onDestroy() override;

private:
    void startLeg(float scale, const InterpolationMain& interpolation);
    // Stops the current leg where it is, without its callback.
    void haltLeg();
};

}  // namespace toolkit
