#pragma once
// The frame clock as components read it. Game time is the scaled frame delta,
// real time the unscaled one; inside a fixed step deltaTime() is the fixed step.

#include <cstdint>

#include "platform/time/date_time.hpp"

namespace platform {

struct FrameTime {
    float deltaTime = 0.0f;          // seconds, scaled
    float unscaledDeltaTime = 0.0f;  // seconds
    float fixedDeltaTime = 0.02f;    // seconds per fixed step
    float timeScale = 1.0f;
    float maximumDeltaTime = 1.0f / 3.0f;  // seconds; longer frames are clipped
    double time = 0.0;                     // seconds of game time since start
    double unscaledTime = 0.0;             // seconds of real time since start
    double fixedTime = 0.0;
    std::int64_t frameCount = 0;
    bool inFixedStep = false;
};

class Time {
public:
    static float deltaTime();
    static float unscaledDeltaTime();
    static float fixedDeltaTime();
    static void setFixedDeltaTime(float seconds);
    static float timeScale();
    static void setTimeScale(float scale);
    static double time();
    static double unscaledTime();
    static double realtimeSinceStartup();  // follows the engine clock, virtual or real
    static std::int64_t frameCount();
    static DateTime utcNow();
    static DateTime now();  // local
};

// Measures elapsed engine-clock seconds (simulated seconds on a virtual clock).
class Stopwatch {
public:
    void start();
    void stop();
    void reset();
    void restart();
    bool isRunning() const { return _running; }
    double elapsedSeconds() const;
    std::int64_t elapsedMilliseconds() const { return static_cast<std::int64_t>(elapsedSeconds() * 1000.0); }

private:
    double _accumulated = 0.0;
    double _startedAt = 0.0;
    bool _running = false;
};

}  // namespace platform
