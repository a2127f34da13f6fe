/*
 * Forwards each static call to the current engine: frame values come from its stored frame record,
 * while real time and dates are read from its clock at the moment of the call. Stopwatch builds on
 * the clock side, so the time scale doesn't affect it.
 */
#include "platform/time/time.hpp"

#include "platform/engine/engine.hpp"

namespace platform {

float Time::deltaTime() { return Engine::current().time().deltaTime; }
float Time::unscaledDeltaTime() { return Engine::current().time().unscaledDeltaTime; }
float Time::fixedDeltaTime() { return Engine::current().time().fixedDeltaTime; }
void Time::setFixedDeltaTime(float seconds) { Engine::current().time().fixedDeltaTime = seconds; }
float Time::timeScale() { return Engine::current().time().timeScale; }
void Time::setTimeScale(float scale) { Engine::current().time().timeScale = scale < 0.0f ? 0.0f : scale; }
double Time::time() { return Engine::current().time().time; }
double Time::unscaledTime() { return Engine::current().time().unscaledTime; }
double Time::realtimeSinceStartup() { return Engine::current().clock().monotonicSeconds(); }
std::int64_t Time::frameCount() { return Engine::current().time().frameCount; }
DateTime Time::utcNow() { return Engine::current().clock().utcNow(); }
DateTime Time::now() { return Engine::current().clock().localNow(); }

void Stopwatch::start() {
    // A second start() keeps the first start time, so no elapsed time is lost.
    if (_running) return;
    _running = true;
    _startedAt = Time::realtimeSinceStartup();
}

void Stopwatch::stop() {
    if (!_running) return;
    _accumulated += Time::realtimeSinceStartup() - _startedAt;
    _running = false;
}

void Stopwatch::reset() {
    _accumulated = 0.0;
    _running = false;
}

void Stopwatch::restart() {
    // Needed first: start() does nothing on a running stopwatch.
    reset();
    start();
}

double Stopwatch::elapsedSeconds() const {
    // Adds the open interval without closing it: 2 s run, 5 s stopped and 3 s running again gives
    // 5.
    return _accumulated + (_running ? Time::realtimeSinceStartup() - _startedAt : 0.0);
}

}  // namespace platform
