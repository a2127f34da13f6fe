#include "toolkit/timer/timer.hpp"

#include <utility>

#include "platform/scene/scene_object.hpp"
#include "platform/time/time.hpp"

namespace toolkit {

Timer& Timer::startTimer(platform::SceneObject& obj, float timerValue, float interval, Callback action) {
    Timer& timer = obj.addComponent<Timer>();
    timer.setTimeLeft(timerValue);
    timer.reloadValue = interval;
    timer.noParameterDelegate = std::move(action);
    return timer;
}

Timer& Timer::startTimer(platform::SceneObject& obj, float timerValue, float interval,
                         ParameterCallback action, std::int32_t parameter) {
    return obj.addComponent<Timer>().startTimer(timerValue, interval, std::move(action), parameter);
}

Timer& Timer::startTimer(platform::SceneObject& obj, float timerValue, float interval, TimerCallback action) {
    Timer& timer = obj.addComponent<Timer>();
    timer.setTimeLeft(timerValue);
    timer.reloadValue = interval;
    timer.timerAction = std::move(action);
    return timer;
}

Timer& Timer::startTimer(float timer, float interval, ParameterCallback action, std::int32_t parameter) {
    setTimeLeft(timer);
    reloadValue = interval;
    delegateAction = std::move(action);
    this->parameter = parameter;
    return *this;
}

void Timer::reloadTimer(Timer& timer, std::int32_t reloadValue) {
    timer.reloadValue = static_cast<float>(reloadValue);
}

void Timer::reloadTimer(float reloadValue) { setTimeLeft(reloadValue); }

void Timer::stopTimer() { platform::SceneObject::destroy(*this); }

void Timer::update() {
    // Stopped, or its scene object is going, earlier in this frame: nothing more may fire.
    if (isDestroying()) return;
    double left = _timeLeft.sync(timerValue);
    if (left > 0.0) {
        left -= platform::Time::deltaTime();
        setTimeLeft(left);
        if (left > 0.0) return;
    }
    timerExpired();
}

void Timer::timerExpired() {
    if (reloadValue > 0.0f) {
        // The overshoot carries into the next period, so a repeating timer does not drift.
        setTimeLeft(_timeLeft.sync(timerValue) + reloadValue);
    } else {
        // Takes effect after this frame's updates: the callbacks below still run.
        platform::SceneObject::destroy(*this);
    }
    delegateAction(sceneObject(), parameter);
    noParameterDelegate();
    timerAction(*this);
}

}  // namespace toolkit
