#pragma once
// Where the engine's time comes from. The window build reads the machine's
// clocks; tests and the headless simulator run on a virtual clock that only
// moves when the frame loop advances it, and every time source follows it.

#include "platform/time/date_time.hpp"

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since the clock was created; never goes back.
    virtual double monotonicSeconds() const = 0;
    virtual DateTime utcNow() const = 0;
    // Local wall time: UTC shifted by the machine's current offset.
    DateTime localNow() const;
    virtual bool isVirtual() const = 0;
};

class RealClock final : public Clock {
public:
    RealClock();
    double monotonicSeconds() const override;
    DateTime utcNow() const override;
    bool isVirtual() const override { return false; }

private:
    double _origin;
};

// Starts at the real UTC time (or a given one) and advances only by advance().
class VirtualClock final : public Clock {
public:
    VirtualClock();
    explicit VirtualClock(DateTime startUtc);
    void advance(double seconds) { _elapsed += seconds; }
    double monotonicSeconds() const override { return _elapsed; }
    DateTime utcNow() const override { return _startUtc + TimeSpan::fromSeconds(_elapsed); }
    bool isVirtual() const override { return true; }

private:
    DateTime _startUtc;
    double _elapsed = 0.0;
};

// Seconds on the machine's steady clock, for pacing and benchmarks only.
double wallSeconds();

}  // namespace platform
