#pragma once
// Changes a scene object's local scale to a target over a duration along a curve, on game
// time, then calls back and removes itself. The static startScale without a callback reuses
// the object's scaler; every other start adds a new one.

#include <cstdint>

#include <glm/vec3.hpp>

#include "toolkit/callbacks.hpp"
#include "toolkit/interpolation/interpolation.hpp"
#include "toolkit/tween/tween_step.hpp"

namespace platform {
class SceneObject;
}

namespace toolkit {

class Scaler : public TweenStep<Scaler> {
public:
    float xDiff = 0.0f, yDiff = 0.0f, zDiff = 0.0f;     // target minus start
    float scaleTime = 0.0f;                             // seconds; 0 or less: idle, the scaler removes itself
    float currentTime = 0.0f;                           // seconds elapsed, clamped to scaleTime
    float startX = 1.0f, startY = 1.0f, startZ = 1.0f;  // local scale at the start
    ParameterCallback delegateAction;
    Callback noParameterAction;
    std::int32_t parameter = 0;  // handed to delegateAction
    const InterpolationMain* interpolation = &Interpolation::linear;

    // Restarts this scaler from the current local scale; callbacks and curve stay.
    void startScale(float toX, float toY, float toZ, float duration);
    // Sets parameter and delegateAction, then restarts as above.
    void startScale(float toX, float toY, float toZ, float duration, ParameterCallback action,
                    std::int32_t parameter);

    // Reuses the object's scaler (with its callbacks and curve) if it has one, else adds one.
    static Scaler& startScale(platform::SceneObject& object, float toX, float toY, float toZ, float duration);
    // These add a new scaler each call.
    static Scaler& startScale(platform::SceneObject& object, float toX, float toY, float toZ, float duration,
                              ParameterCallback action, std::int32_t parameter);
    static Scaler& startScale(platform::SceneObject& object, float toX, float toY, float toZ, float duration,
                              Callback action);
    static Scaler& startScale(platform::SceneObject& object, float toX, float toY, float toZ, float duration,
                              ParameterCallback action, std::int32_t parameter,
                              const InterpolationMain& interpolation);

    // The scaler removes itself at its next frame step; no callback runs.
    void stopScale();

    static void setScale(platform::SceneObject& object, float x, float y, float z);
    static void setScale(platform::SceneObject& object, float scale);

private:
    friend class TweenStep<Scaler>;
    static constexpr TweenRemoval kRemoval = TweenRemoval::OnArrival;
    float& tweenDuration() { return scaleTime; }
    void show(float eased);
    void showTarget();
    void callBack();

    glm::vec3 _target{1.0f};
};

extern template class TweenStep<Scaler>;

}  // namespace toolkit
