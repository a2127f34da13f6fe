#pragma once
// The wait before the client sends a request again. "10 seconds of real
// time" is counted on the engine's clock and on the wall clock both, so no
// tracker gets the same request twice within that time, whatever clock the
// engine runs on. The frames go on meanwhile: a virtual clock (the headless
// simulator's) runs ahead as fast as they do, and the wait ends at the first
// frame after both clocks have passed.
//
//     co_yield ResendTimer::Wait(10.0f);                       // in a routine
//     ResendTimer::After(10.0f, [] { retry(); }, "gmRetryX");  // a plain delayed call

#include <functional>
#include <string>

#include "platform/routines/routine.hpp"

namespace NuvixGM {

class ResendTimer {
public:
    // Seconds on a steady clock; platform::wallSeconds unless replaced.
    using WallClock = std::function<double()>;

    // A nested routine to yield: ends once both clocks have passed `seconds`.
    static platform::Routine Wait(float seconds);
    // Runs the action once both clocks have passed `seconds`, as a routine of the
    // scheduler under `key` (one pending resend per kind of request).
    static void After(float seconds, std::function<void()> action, const std::string& key,
                      bool overrideIfExists = true);

    // How many waits are under way (a routine stopped mid-wait ends its count).
    static int Waiting();

    // Replaces the wall clock that waits read (an empty one restores the machine's);
    // returns the one it replaces. For tests, which set a clock of their own.
    static WallClock SetWallClock(WallClock clock);

private:
    static double WallSeconds();
    static platform::Routine AfterRoutine(float seconds, std::function<void()> action);
};

}  // namespace NuvixGM
