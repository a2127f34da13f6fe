#pragma once
// The clocks behind the toolkit's time helpers, behind an interface so the engine's
// virtual clock (and tests) can stand in for the device's.

#include <chrono>
#include <cstdint>

namespace toolkit {

class MiscClock {
public:
    using LocalTime = std::chrono::local_time<std::chrono::milliseconds>;

    virtual ~MiscClock() = default;

    // The local wall-clock time, as the device's clock face shows it.
    virtual LocalTime localNow() const = 0;
    // Milliseconds since the device booted (sleep included); 0 where the platform has none.
    virtual std::int64_t millisecondsSinceBoot() const = 0;
};

// The device's own clocks: the system clock in the local time zone, and the boot clock on
// Android (the one SystemClock.elapsedRealtime reads); elsewhere there is no boot clock.
class SystemMiscClock final : public MiscClock {
public:
    LocalTime localNow() const override;
    std::int64_t millisecondsSinceBoot() const override;
};

// The current engine's clock: its local time, so on the virtual clock of tests and the
// simulator the toolkit's clocks follow simulated time. The boot clock stays the device's.
class EngineMiscClock final : public MiscClock {
public:
    LocalTime localNow() const override;
    std::int64_t millisecondsSinceBoot() const override;
};

}  // namespace toolkit
