#pragma once
// A countdown component on game time: when the time left runs out it calls back, then
// re-arms itself with its interval or, as a one-shot, removes itself from its scene object.
// A time scale of 0 freezes it; destroying its scene object ends it without a callback.

#include <cstdint>

#include "platform/scene/component.hpp"
#include "toolkit/callbacks.hpp"
#include "toolkit/timer/accumulated_seconds.hpp"

namespace platform {
class SceneObject;
}

namespace toolkit {

class Timer : public platform::Component {
public:
    using TimerCallback = SharedCallback<Timer&>;

    float timerValue = 0.0f;   // seconds left until the next expiry
    float reloadValue = 0.0f;  // seconds between expiries; 0 or less: fires once
    ParameterCallback delegateAction;
    Callback noParameterDelegate;
    TimerCallback timerAction;
    std::int32_t parameter = 0;  // handed to delegateAction

    // Each adds a new timer to obj (timers on one object are independent) and returns it.
    // It counts from its first frame step. timerValue and interval in seconds.
    static Timer& startTimer(platform::SceneObject& obj, float timerValue, float interval, Callback action);
    static Timer& startTimer(platform::SceneObject& obj, float timerValue, float interval,
                             ParameterCallback action, std::int32_t parameter);
    static Timer& startTimer(platform::SceneObject& obj, float timerValue, float interval,
                             TimerCallback action);

    // Re-arms this timer; the plain and timer callbacks keep what they hold.
    Timer& startTimer(float timer, float interval, ParameterCallback action, std::int32_t parameter);

    // Sets the interval of `timer`; the running countdown is untouched. 0 or less makes it
    // fire once more and then remove itself.
    static void reloadTimer(Timer& timer, std::int32_t reloadValue);
    // Restarts the countdown from `reloadValue` seconds; the interval is untouched.
    void reloadTimer(float reloadValue);

    // Removes this timer after the current frame; no callback runs.
    void stopTimer();

protected:
    void update() override;

private:
    void timerExpired();
    void setTimeLeft(double seconds) { timerValue = _timeLeft.set(seconds); }

    AccumulatedSeconds _timeLeft;
};

}  // namespace toolkit
